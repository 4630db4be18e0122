#pragma once

// The row of one caregiver or child: a circular portrait, or a placeholder in
// the person's palette colour with the initials of the name over it, beside
// the nick and the full name. It only displays; its texts take the selected
// colour while the row is selected. The row's item carries the person as its
// context.

#include "ui/GenericTableViewCell.h"

#include <QImage>
#include <QLabel>

class PersonTableViewCell : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit PersonTableViewCell(QWidget* parent = nullptr);

    void configure(QObject* controller, const GenericTableItem& item) override;
    // Nick and name in the selected text colour while the row is emphasized,
    // else in the control text colour.
    void updateTextColors(bool emphasized);

    QLabel* photoView;
    QLabel* initialsTextField;
    QLabel* nickTextField;
    QLabel* nameTextField;
};

// The portrait placeholder ("PortraitPhotoPlaceholder_60pt"): a head and
// shoulders silhouette on a disc, opaque where it draws, 60 by 60 points.
QImage portraitPhotoPlaceholder();
