#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "platform/foundation/PlistValue.h"
#include "support/LogCapture.h"
#include "ui/SoundPlayer.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace Qt::Literals::StringLiterals;

// Registers and plays nothing, but remembers what it was asked.
class RecordingService : public SystemSoundService {
public:
    struct Log {
        std::vector<QUrl> created;
        std::vector<std::uint32_t> played;
        bool refuses = false;
    };
    explicit RecordingService(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    std::optional<std::uint32_t> createSystemSound(const QUrl& url) override {
        if (m_log->refuses) {
            return std::nullopt;
        }
        m_log->created.push_back(url);
        return static_cast<std::uint32_t>(m_log->created.size());
    }
    void playSystemSound(std::uint32_t soundID) override { m_log->played.push_back(soundID); }

private:
    std::shared_ptr<Log> m_log;
};

class SoundPlayerTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingService::Log> sounds = std::make_shared<RecordingService::Log>();
    SoundPlayer& player = SoundPlayer::shared();

    void SetUp() override { player.setService(std::make_unique<RecordingService>(sounds)); }
    void TearDown() override {
        foundation::UserDefaults::standard().removeObject(settingskeys::soundPlayerSettings);
        player.reset();
    }
    void setSoundsOff(const foundation::PlistValue& value) {
        foundation::PlistDictionary settings;
        settings.insert_or_assign(QString(settingskeys::soundEffectsOff.entry), value);
        foundation::UserDefaults::standard().set(foundation::PlistValue(settings),
                                                 settingskeys::soundPlayerSettings);
    }
};

TEST_F(SoundPlayerTest, EveryMotiveHasABundledSound) {
    for (int motive = 0; motive <= int(SoundMotive::changeConfirmation); ++motive) {
        const std::optional<QUrl> url = soundURL(SoundMotive(motive));
        ASSERT_TRUE(url) << motive;
        EXPECT_EQ(url->scheme(), u"qrc"_s);
        EXPECT_GT(QFileInfo(u":"_s + url->path()).size(), 44) << motive;  // beyond the header
    }
    EXPECT_EQ(soundURL(SoundMotive::syncError)->path(), u"/sounds/triangle_alert.wav"_s);
}

TEST_F(SoundPlayerTest, RegistersOnceAndReplaysFromTheCache) {
    player.play(SoundMotive::doneButton);
    player.play(SoundMotive::doneButton);
    ASSERT_EQ(sounds->created.size(), 1u);
    EXPECT_TRUE(sounds->created[0].path().endsWith(u"melodic2_click.wav"_s));
    EXPECT_EQ(sounds->played, (std::vector<std::uint32_t>{1, 1}));
}

TEST_F(SoundPlayerTest, SoundsOffOnlyWithATrueBoolean) {
    setSoundsOff(foundation::PlistValue(true));
    player.play(SoundMotive::denied);
    EXPECT_TRUE(sounds->created.empty());
    EXPECT_TRUE(sounds->played.empty());

    setSoundsOff(foundation::PlistValue(u"YES"_s));  // not a Boolean: sounds stay on
    player.play(SoundMotive::denied);
    EXPECT_EQ(sounds->played.size(), 1u);
}

TEST_F(SoundPlayerTest, MissingOrUnusableSoundsPrintAndRegisterNothing) {
    QTemporaryDir empty;
    player.setSoundDirectory(empty.path());
    LogCapture log;
    player.play(SoundMotive::syncError);
    player.play(SoundMotive::syncError);
    const std::string twoLines =
        "Error in SoundMotive: No path\nError in SoundMotive: No soundURL\n";
    EXPECT_EQ(log.text(), twoLines + twoLines);
    EXPECT_TRUE(player.soundIDbyMotive().empty());

    log.clear();
    player.setSoundDirectory(defaultSoundDirectory());
    sounds->refuses = true;
    player.play(SoundMotive::syncError);
    EXPECT_EQ(log.text(), "Error in SoundMotive: Unable to create systemSound\n");
    EXPECT_TRUE(player.soundIDbyMotive().empty());
    sounds->refuses = false;
    player.play(SoundMotive::syncError);  // tried again
    EXPECT_EQ(player.soundIDbyMotive().size(), 1u);
}

TEST_F(SoundPlayerTest, DefaultServicePlaysWithoutAnAudioDevice) {
    player.reset();
    player.play(SoundMotive::buttonClick);
    player.play(SoundMotive::buttonClick);
    EXPECT_EQ(player.soundIDbyMotive().size(), 1u);
}

}  // namespace
