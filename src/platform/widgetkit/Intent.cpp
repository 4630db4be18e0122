#include "platform/widgetkit/Intent.h"

namespace widgetkit {

qint64 Intent::integerParameter(const QString& name) const {
    const QVariant value = m_parameters.value(name);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? number : 0;
}

void Intent::setIntegerParameter(const QString& name, qint64 value) {
    m_parameters.insert(name, QVariant::fromValue(value));
}

}  // namespace widgetkit
