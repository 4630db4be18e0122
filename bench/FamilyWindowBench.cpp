// The family window and the person photo.
//
// BM_OpenFamilyWindow: from the presenter's call to the first frame of the
// family window ("PERSONS") over a journal of 30 persons (10 caregivers, 20
// children), each with a portrait stored as a 2x screen makes it (240 by 240
// pixels). Aim: <= 100 ms.
//
// BM_AddLargePortrait: a 6000 by 4000 JPEG chosen as a portrait, as the
// person sheet takes it from a file: decoded, cut to the square and scaled,
// encoded as the stored JPEG, and put in the person's attachments. Aim:
// <= 250 ms. The counters split it into decode_ms and crop_encode_ms.
//
// BM_DecodeLargePhotoScaled: for comparison only, the same file decoded at
// an eighth of its size (the JPEG codec scales while decoding), which is
// still more than the 240 by 240 pixels a portrait needs on a 2x screen.
// The person sheet does not decode this way; the figure shows what the full
// decode (a 96 MB picture) costs beyond it.

#include "app/people/FamilyViewController.h"
#include "app/people/PersonEditorStore.h"
#include "app/people/PersonPhoto.h"

#include "LogToStandardError.h"
#include "WidgetBenchMain.h"
#include "WindowFirstFrame.h"

#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace {

// A picture with a photo's smooth shapes and a little grain, so that the
// JPEG codec has a photo's work to do.
QImage photoLikeImage(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 90, 230));
        sky.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 140, 120));
        painter.fillRect(image.rect(), sky);
        QRadialGradient face(width / 2.0, height / 2.0, height / 3.0);
        face.setColorAt(0, QColor(0xE8, 0xB8, 0x96));
        face.setColorAt(1, QColor(0x8A, 0x5A, 0x3C));
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawEllipse(QPointF(width / 2.0, height / 2.0), height / 4.0, height / 3.0);
    }
    std::uint32_t state = 2463534242u + std::uint32_t(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state % 17) - 8;
            const QRgb pixel = line[x];
            line[x] =
                qRgb(qBound(0, qRed(pixel) + grain, 255), qBound(0, qGreen(pixel) + grain, 255),
                     qBound(0, qBlue(pixel) + grain, 255));
        }
    }
    return image;
}

// The journal of the family window's benchmark, in the shared store.
struct FamilyJournal {
    QTemporaryDir folder;
    bool loaded = false;

    FamilyJournal() {
        foundation::UserDefaults::resetStandardForTesting(
            folder.filePath(QStringLiteral("defaults")));
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.path());
        CloudKitStore& store = CloudKitStore::shared();
        store.startStoreSync();
        QCoreApplication::processEvents();
        if (!store.persistentContainer()) {
            return;
        }
        for (int index = 0; index < 30; ++index) {
            CustodyPerson person = CustodyPerson::initNew(index < 10 ? CustodyPersonType::caregiver
                                                                     : CustodyPersonType::child);
            person.nick = QStringLiteral("P%1").arg(index + 1);
            person.name = QStringLiteral("Person %1 Example").arg(index + 1);
            person.colorEncoded.index = index % 15;
            const std::optional<BlobItem> portrait =
                portraitPhotoItem(photoLikeImage(800, 600, index), 2.0);
            if (!portrait) {
                return;
            }
            person.blobContainer = replacingPortraits(person.blobContainer, portrait);
            if (!store.updateOrInsertPerson(person, std::nullopt, false)) {
                return;
            }
        }
        loaded = store.savePersistentContentChangesPostingNotification(true);
    }
    ~FamilyJournal() {
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
        foundation::UserDefaults::resetStandardForTesting();
    }
};

void closeFamilyWindows() {
    for (FamilyViewController* controller : FamilyViewController::existingControllers()) {
        controller->window()->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenFamilyWindow(benchmark::State& state) {
    foundation::ScopedEnvironment environment;
    FamilyJournal journal;
    if (!journal.loaded) {
        state.SkipWithError("the journal could not be written");
        return;
    }
    const std::size_t persons = SharedPersonEditorStore::shared().persons().size();
    qint64 making = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        FirstFrameWatcher watcher(
            [](QWidget* window) { return qobject_cast<FamilyWindow*>(window) != nullptr; });
        timer.start();
        FamilyViewController* controller = FamilyViewController::beginPresentingInWindow();
        making += timer.nsecsElapsed();
        if (!controller || !watcher.waitForFirstFrame()) {
            state.SkipWithError("the family window showed no frame");
            break;
        }
        state.PauseTiming();
        closeFamilyWindows();
        state.ResumeTiming();
    }
    state.counters["persons"] = double(persons);
    state.counters["make_and_show_ms"] =
        double(making) / std::max<double>(1, double(state.iterations())) / 1e6;
}
BENCHMARK(BM_OpenFamilyWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_AddLargePortrait(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.jpg"));
    {
        QImageWriter writer(path, "JPEG");
        writer.setQuality(90);
        if (!writer.write(photoLikeImage(6000, 4000, 7))) {
            state.SkipWithError("the picture could not be written");
            return;
        }
    }
    const qreal ratio = double(state.range(0));
    BlobContainer attachments;
    qint64 decoding = 0;
    qint64 converting = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // As the person sheet reads a chosen file.
        timer.start();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        decoding += timer.nsecsElapsed();
        timer.start();
        const std::optional<BlobItem> portrait = portraitPhotoItem(image, ratio);
        if (image.isNull() || !portrait) {
            state.SkipWithError("no portrait");
            break;
        }
        attachments = replacingPortraits(attachments, portrait);
        converting += timer.nsecsElapsed();
        benchmark::DoNotOptimize(attachments);
    }
    const double iterations = std::max<double>(1, double(state.iterations()));
    state.counters["decode_ms"] = double(decoding) / iterations / 1e6;
    state.counters["crop_encode_ms"] = double(converting) / iterations / 1e6;
    state.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["portrait_bytes"] =
        attachments.items.empty() ? 0 : double(attachments.items.back().data.size());
}
// The screen's pixel ratio: 1 and 2.
BENCHMARK(BM_AddLargePortrait)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeLargePhotoScaled(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.jpg"));
    {
        QImageWriter writer(path, "JPEG");
        writer.setQuality(90);
        if (!writer.write(photoLikeImage(6000, 4000, 7))) {
            state.SkipWithError("the picture could not be written");
            return;
        }
    }
    QSize decoded;
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        reader.setScaledSize(reader.size() / 8);
        const QImage image = reader.read();
        if (image.isNull()) {
            state.SkipWithError("no picture");
            break;
        }
        decoded = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = decoded.width();
    state.counters["height"] = decoded.height();
}
BENCHMARK(BM_DecodeLargePhotoScaled)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    logToStandardError();
    return runWidgetBenchmarks(argc, argv);
}
