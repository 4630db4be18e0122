#pragma once

// Persons, events and attachments for the timeline row tests, with the
// environment pinned (en_US, Europe/Berlin, Monday first, now Sunday
// 13 December 2026 12:00 in Berlin) and the string table empty, so texts
// show as their keys.

#include "core/BerlinTime.h"

#include "app/timelines/TimelineRows.h"

#include "core/Localization.h"
#include "core/NamedColors.h"
#include "core/StringTable.h"
#include "core/UniformType.h"
#include "platform/foundation/Environment.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <map>

namespace timelinefixture {

using berlintime::berlin;
using namespace Qt::StringLiterals;

inline CustodyPerson person(const QString& identifier, const QString& nick, CustodyPersonType type,
                            const QStringList& counterparts,
                            RecordAccessLevel access = RecordAccessLevel::owned,
                            qint64 colorIndex = 3) {
    CustodyPerson result = CustodyPerson::initNew(type);
    result.identifier = identifier;
    result.nick = nick;
    result.name = nick + u" Example"_s;
    result.counterpartIdentifiers = counterparts;
    result.accessLevel = access;
    result.colorEncoded.index = colorIndex;
    return result;
}

// Mum; Anna kept twice (her own record and the other parent's shared copy);
// Ben.
inline std::vector<CustodyPerson> family() {
    return {
        person(u"MUM"_s, u"Mum"_s, CustodyPersonType::caregiver, {u"MUM"_s}),
        person(u"ANNA"_s, u"Anna"_s, CustodyPersonType::child, {u"ANNA"_s, u"ANNA-S"_s}),
        person(u"ANNA-S"_s, u"Anna"_s, CustodyPersonType::child, {u"ANNA"_s, u"ANNA-S"_s},
               RecordAccessLevel::sharedReadOnly),
        person(u"BEN"_s, u"Ben"_s, CustodyPersonType::child, {u"BEN"_s}),
    };
}

inline QByteArray pngData(const QSize& size, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

inline QByteArray pdfData() {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(0xF4, 0xF1, 0xE8));
    painter.fillRect(QRect(writer.width() / 8, writer.height() / 8, writer.width() * 3 / 4,
                           writer.height() / 10),
                     Qt::darkGreen);
    painter.end();
    return data;
}

inline BlobItem photo(const QString& identifier, const QColor& color = Qt::red,
                      const QString& title = u"Photo"_s) {
    return BlobItem{identifier, pngData(QSize(80, 60), color), u"public.png"_s,
                    BlobItem::Purpose::image, title};
}

inline BlobItem brokenPhoto(const QString& identifier) {
    return BlobItem{identifier, QByteArray("\x89PNG not really", 15), u"public.png"_s,
                    BlobItem::Purpose::image, u"Broken"_s};
}

inline BlobItem brokenPdf(const QString& identifier) {
    return BlobItem{identifier, QByteArray("%PDF-1.4 nothing else"), u"com.adobe.pdf"_s,
                    BlobItem::Purpose::document, u"Broken document"_s};
}

inline BlobItem document(const QString& identifier) {
    return BlobItem{identifier, pdfData(), u"com.adobe.pdf"_s, BlobItem::Purpose::document,
                    u"Letter"_s};
}

// An owned event of Mum for Anna, with an empty attachment container.
inline CustodyEvent event(CustodyEventType type, foundation::Date from, foundation::Date to,
                          CustodyEventStatus status = CustodyEventStatus::actual,
                          const QString& identifier = u"E1"_s) {
    CustodyEvent result = CustodyEvent::initNew(type, identifier);
    result.title = u"Weekend"_s;
    result.status = status;
    result.plannedDateFrom = result.dateFrom = from;
    result.plannedDateTo = result.dateTo = to;
    result.caregiver = u"MUM"_s;
    result.beneficiaries = {u"ANNA"_s};
    result.blobContainer = BlobContainer{identifier, {}};
    return result;
}

inline TimelineRowContext context(const CustodyEvent& event, TimelineCellStyle style) {
    const foundation::Date key =
        style == TimelineCellStyle::multidayEventEnd ? event.dateTo : event.dateFrom;
    return TimelineRowContext{key, key, event, style};
}

// The list's side of the rows: the stored events, the selection, and the
// clicks the delegate offered and passed.
class FakeHost : public TimelineRowHost {
public:
    const std::vector<CustodyPerson>& designatedPersons() const override { return persons; }
    std::optional<CustodyEvent> eventWithAttachments(const QString& identifier) override {
        ++reads;
        const auto found = stored.find(identifier);
        return found == stored.end() ? std::nullopt : std::optional(found->second);
    }
    QString contentChangeToken() const override { return token; }
    bool isRowSelectedAndEmphasized(int row) const override { return row == selectedRow; }
    bool shouldAcceptItemClick(int row, const BlobItem&) override {
        offered.push_back(row);
        return row >= 1 && row == selectedRow;
    }
    void didClickItem(int row, const QList<BlobItem>& rowItems, const BlobItem& clicked) override {
        clickedRow = row;
        clickedItems = rowItems;
        clickedItem = clicked;
    }
    bool shouldAcceptURLTextClick(int row, const QString&) override {
        offered.push_back(row);
        return row >= 1 && row == selectedRow;
    }
    void didClickURLText(int, const QString& text) override { clickedURL = text; }

    std::vector<CustodyPerson> persons = family();
    std::map<QString, CustodyEvent> stored;
    QString token = u"T1"_s;
    int selectedRow = -1;
    int reads = 0;
    std::vector<int> offered;
    std::optional<int> clickedRow;
    QList<BlobItem> clickedItems;
    std::optional<BlobItem> clickedItem;
    QString clickedURL;
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        Localization::setActiveTable(std::make_shared<const StringTable>());
        NamedColors::reset();
    }
    void TearDown() override {
        Localization::reset();
        NamedColors::reset();
    }

    foundation::ScopedEnvironment environment;
};

}  // namespace timelinefixture
