// A program that ends the way the application does after it played a sound:
// main returns, the application object goes, then the static objects. The
// shared player must let its sounds go while the application object still
// stands (the multimedia layer they belong to is torn down with the static
// objects); a sound service left for the static objects' turn ends the
// process with status 3 instead of 0.

#include "ui/SoundPlayer.h"

#include <QApplication>

#include <unistd.h>
#include <cstdio>

namespace {

// Registers every sound and plays nothing; notes when it is let go.
class WatchingService : public SystemSoundService {
public:
    ~WatchingService() override {
        if (!QCoreApplication::instance()) {
            std::fprintf(stderr, "The sounds were released after the application object\n");
            std::fflush(stderr);
            ::_exit(3);
        }
    }
    std::optional<std::uint32_t> createSystemSound(const QUrl&) override { return 1; }
    void playSystemSound(std::uint32_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The desktop's own service first: silent where there is no audio output.
    SoundPlayer::shared().play(SoundMotive::doneButton);
    QCoreApplication::processEvents();
    SoundPlayer::shared().setService(std::make_unique<WatchingService>());
    SoundPlayer::shared().play(SoundMotive::doneButton);
    return 0;
}
