#include "ui/PersonTableViewCell.h"

#include "core/CustodyPerson.h"
#include "core/ImageScaling.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/NamedImages.h"
#include "core/StringHelpers.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

constexpr int portraitSide = 60;
const QString configureOperation = QStringLiteral("configure(for:item:)");

}  // namespace

QImage portraitPhotoPlaceholder() {
    QImage image(portraitSide, portraitSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawEllipse(QRectF(0, 0, portraitSide, portraitSide));
    QPainterPath figure;
    figure.addEllipse(QRectF(20, 10, 20, 20));
    figure.addEllipse(QRectF(8, 34, 44, 40));
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, portraitSide, portraitSide));
    painter.setBrush(QColor(0, 0, 0, 255));
    painter.drawPath(figure.intersected(disc));
    return image;
}

PersonTableViewCell::PersonTableViewCell(QWidget* parent)
    : GenericTableViewCell(parent),
      photoView(new QLabel),
      initialsTextField(new QLabel),
      nickTextField(new QLabel),
      nameTextField(new QLabel) {
    photoView->setFixedSize(portraitSide, portraitSide);
    photoView->setAccessibleName(localized(QStringLiteral("ACCESSIBLE PREVIEW")));
    initialsTextField->setAlignment(Qt::AlignCenter);
    initialsTextField->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    for (QLabel* text : {initialsTextField, nickTextField, nameTextField}) {
        text->setTextFormat(Qt::PlainText);
    }
    QFont bold = nickTextField->font();
    bold.setBold(true);
    nickTextField->setFont(bold);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(nickTextField);
    texts->addWidget(nameTextField);
    texts->addStretch(1);
    auto* row = new QGridLayout(this);
    row->setContentsMargins(20, 4, 20, 4);
    row->setHorizontalSpacing(10);
    // The initials lie over the placeholder portrait.
    row->addWidget(photoView, 0, 0);
    row->addWidget(initialsTextField, 0, 0);
    row->addLayout(texts, 0, 1);
    row->setColumnStretch(1, 1);
    connect(this, &GenericTableViewCell::emphasisChanged, this,
            &PersonTableViewCell::updateTextColors);
}

void PersonTableViewCell::configure(QObject* controller, const GenericTableItem& item) {
    GenericTableViewCell::configure(controller, item);
    if (item.context.metaType() != QMetaType::fromType<CustodyPerson>()) {
        LOG_ERROR(QStringLiteral("Unsupported context class"), configureOperation);
        return;
    }
    const auto person = item.context.value<CustodyPerson>();
    nickTextField->setText(person.nick);
    nameTextField->setText(person.name);

    std::optional<QImage> portrait;
    const auto& items = person.blobContainer.items;
    const auto found = std::find_if(items.cbegin(), items.cend(), [](const BlobItem& blob) {
        return blob.purpose == BlobItem::Purpose::portraitPhoto;
    });
    if (found != items.cend()) {
        portrait = found->image();
        if (!portrait || portrait->isNull()) {
            portrait.reset();
            LOG_ERROR(QStringLiteral("Error converting blobItem data to image"),
                      configureOperation);
        }
    }
    if (portrait) {
        const QImage round = scaledToFill(circularImage(*portrait),
                                          QSizeF(portraitSide, portraitSide), devicePixelRatioF());
        photoView->setPixmap(QPixmap::fromImage(round));
        initialsTextField->clear();
        initialsTextField->setHidden(true);
    } else {
        photoView->setPixmap(
            QPixmap::fromImage(tinted(portraitPhotoPlaceholder(), person.colorEncoded.color())));
        initialsTextField->setText(strings::initials(person.name).value_or(QString()));
        initialsTextField->setHidden(false);
    }
    updateTextColors(isEmphasized());
}

void PersonTableViewCell::updateTextColors(bool emphasized) {
    const QPalette::ColorRole role = emphasized ? QPalette::HighlightedText : QPalette::WindowText;
    for (QLabel* text : {nickTextField, nameTextField}) {
        text->setForegroundRole(role);
    }
}
