#pragma once

// Short interface sounds, each named by a motive and played from our own
// bundled "wav" resources (":/sounds/<name>.wav"). One shared player caches
// one registered sound per motive and stays silent while "SoundEffectsOff"
// is true in the "tovquel.soundPlayerSettings" dictionary. Failures print
// their own lines ("Error in SoundMotive: No path") and never reach the
// caller.
//
// The sounds go through a SystemSoundService: by default QSoundEffect on the
// desktop's audio output (silent where there is none); tests record instead.
// The player lets its sounds go when the application object is destroyed,
// while the multimedia layer they belong to still stands; later plays are
// silent.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

enum class SoundMotive {
    syncError,
    denied,
    limitReached,
    doneButton,
    buttonClick,
    pickerScroll,
    localNotification,
    changeConfirmation,
};

// The resource name of the motive's sound ("triangle_alert").
QString soundResourceName(SoundMotive motive);

// The sounds' folder among the application's resources.
inline QString defaultSoundDirectory() { return QStringLiteral(":/sounds"); }

// The URL of the motive's "wav" file in the folder; none, after printing
// "Error in SoundMotive: No path", when there is no such file.
std::optional<QUrl> soundURL(SoundMotive motive,
                             const QString& directory = defaultSoundDirectory());

// Registers sounds and plays registered ones.
class SystemSoundService {
public:
    virtual ~SystemSoundService() = default;
    // The identifier of a newly registered sound; none when it cannot be made.
    virtual std::optional<std::uint32_t> createSystemSound(const QUrl& url) = 0;
    virtual void playSystemSound(std::uint32_t soundID) = 0;
};

// The default service: one QSoundEffect per registered sound.
std::unique_ptr<SystemSoundService> makeSoundEffectService();

class SoundPlayer {
public:
    static SoundPlayer& shared();

    // Plays the motive's sound, or nothing while sounds are off.
    void play(SoundMotive motive);

    // For tests: another service (and with it an empty cache) and another
    // sounds folder.
    void setService(std::unique_ptr<SystemSoundService> service);
    void setSoundDirectory(const QString& directory) { m_directory = directory; }
    // Back to the default service and folder, with an empty cache.
    void reset();
    // Lets every sound go (the service with them); plays are silent until
    // another service is set.
    void releaseSounds();

    const std::map<SoundMotive, std::uint32_t>& soundIDbyMotive() const { return m_soundIDs; }

private:
    SoundPlayer();
    void releaseSoundsWithTheApplication();
    const void* m_releaseRegisteredFor = nullptr;
    std::map<SoundMotive, std::uint32_t> m_soundIDs;
    std::unique_ptr<SystemSoundService> m_service;
    QString m_directory = defaultSoundDirectory();
};
