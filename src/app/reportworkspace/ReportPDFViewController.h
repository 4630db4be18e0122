#pragma once

// The right-hand pane of the report window: the PDF that the background
// services rendered last (several pages, fitted to the width), a small
// spinner while a rendering runs, and a short centred title and text when
// there is nothing to show. It renders nothing itself and redraws on
// "tovquel.reportDidChangeNotification". Hiding the pane closes the
// document.

#include "app/reportworkspace/ReportWorkspaceSources.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

// A small spinning indicator (Qt has none).
class ReportProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ReportProgressIndicator(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

class ReportPDFViewController : public QWidget {
    Q_OBJECT
public:
    // The page limit the renderer keeps.
    static constexpr int pageLimit = 200;

    explicit ReportPDFViewController(ReportWorkspaceSources sources, QWidget* parent = nullptr);
    ~ReportPDFViewController() override;

    QPdfView* pdfView() const { return m_pdfView; }
    QPdfDocument* document() const { return m_document; }
    QWidget* alertContainer() const { return m_alertContainer; }
    QLabel* alertTitleTextField() const { return m_alertTitleTextField; }
    QLabel* alertBodyTextField() const { return m_alertBodyTextField; }
    ReportProgressIndicator* progressIndicator() const { return m_progressIndicator; }

    // The alert of a state: its title and text keys' texts; none when the
    // pane shows no alert.
    struct Alert {
        QString title;
        QString text;
    };
    static std::optional<Alert> alert(const ReportRenderResult& result);

    void handleReportDidChange();
    void updatePDFView();
    void updateAlertContainer();
    void updateProgressIndicatorView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutOverlays();

    ReportWorkspaceSources m_sources;
    QPointer<QPdfView> m_pdfView;
    QPointer<QPdfDocument> m_document;
    QPointer<QWidget> m_alertContainer;
    QPointer<QLabel> m_alertTitleTextField;
    QPointer<QLabel> m_alertBodyTextField;
    QPointer<ReportProgressIndicator> m_progressIndicator;
    std::optional<QString> m_loadedPath;
    quint64 m_observer = 0;
};
