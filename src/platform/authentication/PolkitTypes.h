#pragma once

// The two structures of polkit's CheckAuthorization on the bus: the subject
// "(sa{sv})" and the authorisation result "(bba{ss})".

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace authentication {

struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

struct PolkitAuthorizationResult {
    bool isAuthorized = false;
    bool isChallenge = false;
    QMap<QString, QString> details;
};

// Registers the two types (and a{ss}) with the bus's type system; safe to
// call more than once.
void registerPolkitTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const PolkitSubject& subject);
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitSubject& subject);
QDBusArgument& operator<<(QDBusArgument& argument, const PolkitAuthorizationResult& result);
const QDBusArgument& operator>>(const QDBusArgument& argument, PolkitAuthorizationResult& result);

}  // namespace authentication

Q_DECLARE_METATYPE(authentication::PolkitSubject)
Q_DECLARE_METATYPE(authentication::PolkitAuthorizationResult)
