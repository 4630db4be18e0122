#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/PropertyListSerialization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>

namespace foundation {

namespace {

void printDiagnostic(const QString& text) {
    const QByteArray line = (text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// "<file>.damaged", or "<file>.damaged-2", "-3"... when earlier copies exist.
QString freeDamagedCopyPath(const QString& filePath) {
    const QString base = filePath + QStringLiteral(".damaged");
    QString candidate = base;
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate = base + u'-' + QString::number(number);
    }
    return candidate;
}

}  // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(standardFilePath());
    return instance;
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tovquel/tovquel.plist");
}

void UserDefaults::resetStandardForTesting(const QString& filePath) {
    standard().reset(filePath.isEmpty() ? standardFilePath() : filePath);
}

void UserDefaults::reset(const QString& filePath) {
    std::lock_guard lock(m_mutex);
    m_filePath = filePath;
    m_loaded = false;
    m_values.clear();
    m_lastWriteSucceeded = true;
    m_writesDisabled = false;
}

QString UserDefaults::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

void UserDefaults::loadIfNeeded() const {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_values.clear();
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing now would replace a file we could not even read.
        m_writesDisabled = true;
        printDiagnostic(QStringLiteral("UserDefaults: unable to read the settings file %1 (%2); "
                                       "settings start empty and changes are not saved")
                            .arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const std::optional<PlistValue> root = PropertyListSerialization::decode(bytes);
    if (root && root->isDictionary()) {
        m_values = *root->dictionary();
        return;
    }
    const QString copyPath = freeDamagedCopyPath(m_filePath);
    if (QFile::copy(m_filePath, copyPath)) {
        printDiagnostic(QStringLiteral("UserDefaults: the settings file %1 is damaged; kept a copy "
                                       "as %2 and started with empty settings")
                            .arg(m_filePath, copyPath));
    } else {
        m_writesDisabled = true;
        printDiagnostic(QStringLiteral("UserDefaults: the settings file %1 is damaged and could "
                                       "not be copied to %2; settings start empty and changes "
                                       "are not saved")
                            .arg(m_filePath, copyPath));
    }
}

void UserDefaults::write() {
    const std::optional<QByteArray> bytes =
        PropertyListSerialization::encode(PlistValue(m_values));
    QString failure;
    if (!bytes) {
        failure = QStringLiteral("the settings cannot be encoded");
    } else {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        QSaveFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
        } else {
            file.write(*bytes);
            if (m_writesDisabled) {
                file.cancelWriting();
            }
            if (!file.commit()) {
                failure = m_writesDisabled ? QStringLiteral("writing is turned off")
                                           : file.errorString();
            }
        }
    }
    m_lastWriteSucceeded = failure.isEmpty();
    if (!m_lastWriteSucceeded) {
        printDiagnostic(QStringLiteral("UserDefaults: unable to write the settings file %1 (%2); "
                                       "the previous file is kept")
                            .arg(m_filePath, failure));
    }
}

std::optional<PlistValue> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

void UserDefaults::set(const PlistValue& value, const QString& key) {
    update(key, [&value](const std::optional<PlistValue>&) { return value; });
}

void UserDefaults::removeObject(const QString& key) {
    update(key, [](const std::optional<PlistValue>&) { return std::nullopt; });
}

void UserDefaults::update(const QString& key, const Change& change) {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    std::optional<PlistValue> current;
    if (const auto found = m_values.find(key); found != m_values.end()) {
        current = found->second;
    }
    std::optional<PlistValue> next = change ? change(current) : current;
    if (next == current) {
        return;
    }
    if (next) {
        m_values.insert_or_assign(key, std::move(*next));
    } else {
        m_values.erase(key);
    }
    write();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toData() : std::nullopt;
}

std::optional<PlistDictionary> UserDefaults::dictionary(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return *value->dictionary();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toText() : std::nullopt;
}

bool UserDefaults::boolValue(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value && value->toBool().value_or(false);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    const std::optional<PlistValue> value = object(key);
    return value ? value->toStringList() : std::nullopt;
}

PlistDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    return m_values;
}

bool UserDefaults::lastWriteSucceeded() const {
    std::lock_guard lock(m_mutex);
    return m_lastWriteSucceeded;
}

void UserDefaults::setWritesFailForTesting(bool fail) {
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    m_writesDisabled = fail;
}

}  // namespace foundation
