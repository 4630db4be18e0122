#include "ui/SoundPlayer.h"

#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>

#include <vector>

namespace {

// Without an audio output a sound is registered but never loaded: it plays
// as silence and holds nothing of the multimedia layer.
class SoundEffectService : public SystemSoundService {
public:
    std::optional<std::uint32_t> createSystemSound(const QUrl& url) override {
        const QString path = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path()
                                                                  : url.toLocalFile();
        if (!QFileInfo::exists(path)) {
            return std::nullopt;
        }
        std::unique_ptr<QSoundEffect> effect;
        if (hasAudioOutput()) {
            effect = std::make_unique<QSoundEffect>();
            effect->setSource(url);
        }
        m_effects.push_back(std::move(effect));
        return static_cast<std::uint32_t>(m_effects.size());
    }
    void playSystemSound(std::uint32_t soundID) override {
        if (soundID >= 1 && soundID <= m_effects.size() && m_effects[soundID - 1]) {
            m_effects[soundID - 1]->play();
        }
    }

private:
    bool hasAudioOutput() {
        if (!m_hasAudioOutput) {
            m_hasAudioOutput = !QMediaDevices::defaultAudioOutput().isNull();
        }
        return *m_hasAudioOutput;
    }

    std::vector<std::unique_ptr<QSoundEffect>> m_effects;
    std::optional<bool> m_hasAudioOutput;
};

// The shared player's sounds belong to the multimedia layer, whose caches
// are torn down with the static objects at the process's end: they go with
// the application object, before that.
void releaseSharedSounds() { SoundPlayer::shared().releaseSounds(); }

}  // namespace

QString soundResourceName(SoundMotive motive) {
    switch (motive) {
        case SoundMotive::syncError:
            return QStringLiteral("triangle_alert");
        case SoundMotive::denied:
            return QStringLiteral("echo_deny");
        case SoundMotive::limitReached:
            return QStringLiteral("click_alert");
        case SoundMotive::doneButton:
            return QStringLiteral("melodic2_click");
        case SoundMotive::buttonClick:
            return QStringLiteral("melodic1_click");
        case SoundMotive::pickerScroll:
            return QStringLiteral("pop_mouse_over");
        case SoundMotive::localNotification:
            return QStringLiteral("xylophone_affirm");
        case SoundMotive::changeConfirmation:
            return QStringLiteral("round_pop_click1");
    }
    return {};
}

std::optional<QUrl> soundURL(SoundMotive motive, const QString& directory) {
    const QString path =
        directory + QLatin1Char('/') + soundResourceName(motive) + QStringLiteral(".wav");
    if (!QFileInfo(path).isFile()) {
        printLine(QStringLiteral("Error in SoundMotive: No path"));
        return std::nullopt;
    }
    if (path.startsWith(QLatin1Char(':'))) {
        return QUrl(QStringLiteral("qrc") + path);
    }
    return QUrl::fromLocalFile(path);
}

std::unique_ptr<SystemSoundService> makeSoundEffectService() {
    return std::make_unique<SoundEffectService>();
}

SoundPlayer& SoundPlayer::shared() {
    static SoundPlayer player;
    return player;
}

SoundPlayer::SoundPlayer() : m_service(makeSoundEffectService()) {}

void SoundPlayer::setService(std::unique_ptr<SystemSoundService> service) {
    m_service = std::move(service);
    m_soundIDs.clear();
}

void SoundPlayer::reset() {
    setService(makeSoundEffectService());
    m_directory = defaultSoundDirectory();
}

void SoundPlayer::releaseSounds() {
    m_service.reset();
    m_soundIDs.clear();
}

void SoundPlayer::releaseSoundsWithTheApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || m_releaseRegisteredFor == application) {
        return;
    }
    m_releaseRegisteredFor = application;
    qAddPostRoutine(releaseSharedSounds);
}

void SoundPlayer::play(SoundMotive motive) {
    if (SettingsStore::standard().boolInDictionary(settingskeys::soundEffectsOff.entry,
                                                   settingskeys::soundEffectsOff.dictionary)) {
        return;
    }
    if (!m_service) {
        return;
    }
    releaseSoundsWithTheApplication();
    if (const auto cached = m_soundIDs.find(motive); cached != m_soundIDs.end()) {
        m_service->playSystemSound(cached->second);
        return;
    }
    const std::optional<QUrl> url = soundURL(motive, m_directory);
    if (!url) {
        printLine(QStringLiteral("Error in SoundMotive: No soundURL"));
        return;
    }
    const std::optional<std::uint32_t> soundID = m_service->createSystemSound(*url);
    if (!soundID) {
        printLine(QStringLiteral("Error in SoundMotive: Unable to create systemSound"));
        return;
    }
    m_service->playSystemSound(*soundID);
    m_soundIDs.emplace(motive, *soundID);
}
