#include "platform/maps/Placemark.h"

using namespace Qt::StringLiterals;

QString Placemark::streetLine() const {
    if (postalAddressStreet) {
        QString street = *postalAddressStreet;
        for (const QChar separator : {QChar(u'\n'), QChar(u'\t'), QChar(u'\r')}) {
            street.replace(separator, QLatin1Char(' '));
        }
        return street;
    }
    const QString number = subThoroughfare.value_or(QString());
    const QString street = thoroughfare.value_or(QString());
    if (number.isEmpty() || street.isEmpty()) {
        return number + street;
    }
    return number + u' ' + street;
}

Placemark Placemark::flattened() const {
    Placemark flat;
    flat.location = location;
    flat.name = name.value_or(QString());
    flat.postalAddressStreet = streetLine();
    flat.locality = locality.value_or(QString());
    flat.postalCode = postalCode.value_or(QString());
    return flat;
}

Placemark Placemark::named(LocationCoordinate2D coordinate) {
    Placemark placemark;
    placemark.location = coordinate;
    placemark.name = latitudeText(coordinate.latitude) + u", "_s + longitudeText(coordinate.longitude);
    return placemark;
}
