// Reading property lists that another machine wrote: the time and the memory
// that hostile lists cost before they are refused, beside a large list of our
// own. Each case reports the input's size, the memory the reading took at its
// peak beyond what was held before (peak_MiB) and the two as a ratio
// (peak_per_input). Aim: hostile lists take a few times their size and well
// under a second; a list of our own reads as before.
//   0  16 Mi one-byte references to one Boolean (16 MiB)
//   1  an offset table of 16 Mi entries (16 MiB)
//   2  16,384 references to one 64 KiB data object (82 KB)
//   3  1,000,000 references to one 1 MiB data object (2 MiB)
//   4  XML nested a million deep behind comments (30 MB)
//   5  10,000 events as our own writer writes them (1.2 MB)
//   6  1,150,000 references to one Boolean (1.1 MB), which read: the most
//      any list of that size may take

#include "platform/foundation/PropertyListSerialization.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::PropertyListSerialization;

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xff));
    }
}

// A binary list of the objects (already encoded), with the offset table and
// trailer; `objectCount` entries of the table repeat the last offset.
QByteArray binaryList(const std::vector<QByteArray>& objects, int offsetSize, int refSize,
                      std::uint64_t objectCount) {
    QByteArray bytes("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const QByteArray& object : objects) {
        offsets.push_back(static_cast<std::uint64_t>(bytes.size()));
        bytes += object;
    }
    const auto tableOffset = static_cast<std::uint64_t>(bytes.size());
    bytes.reserve(bytes.size() + qsizetype(objectCount) * offsetSize + 32);
    for (std::uint64_t index = 0; index < objectCount; ++index) {
        appendBigEndian(bytes, offsets[std::min<std::uint64_t>(index, offsets.size() - 1)],
                        offsetSize);
    }
    bytes.append(QByteArray(6, '\0'));
    bytes.append(static_cast<char>(offsetSize));
    bytes.append(static_cast<char>(refSize));
    appendBigEndian(bytes, objectCount, 8);
    appendBigEndian(bytes, 0, 8);
    appendBigEndian(bytes, tableOffset, 8);
    return bytes;
}

// An array of `count` one-byte references to object 1.
QByteArray repeatingArray(std::uint32_t count) {
    QByteArray object("\xAF\x12");
    appendBigEndian(object, count, 4);
    return object + QByteArray(qsizetype(count), '\x01');
}

QByteArray dataObject(std::uint32_t size) {
    QByteArray object("\x4F\x12");
    appendBigEndian(object, size, 4);
    return object + QByteArray(qsizetype(size), 'd');
}

QByteArray input(int which) {
    switch (which) {
        case 0:
            return binaryList({repeatingArray(16 * 1024 * 1024), QByteArray(1, '\x09')}, 4, 1, 2);
        case 1:
            return binaryList({QByteArray(1, '\x09')}, 1, 1, 16 * 1024 * 1024);
        case 2:
            return binaryList({repeatingArray(16384), dataObject(65536)}, 4, 1, 2);
        case 3:
            return binaryList({repeatingArray(1000000), dataObject(1024 * 1024)}, 4, 1, 2);
        case 4:
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
                   QByteArray("<array><!--</array>-->").repeated(1000000) + "<true/>" +
                   QByteArray("</array>").repeated(1000000) + "</plist>";
        case 6:
            return binaryList({repeatingArray(1150000), QByteArray(1, '\x09')}, 4, 1, 2);
        default: {
            PlistArray events;
            for (int i = 0; i < 10000; ++i) {
                events.push_back(PlistDictionary{
                    {"identifier", QStringLiteral("E-%1-4A1B-9C2D-%2")
                                       .arg(i, 8, 10, QChar('0'))
                                       .arg(i * 7919, 12, 10, QChar('0'))},
                    {"title", QStringLiteral("Parenting time %1").arg(i)},
                    {"caregiver", i % 2 ? "C1" : "C2"},
                    {"beneficiaries", PlistArray{"B1", "B2"}},
                    {"dateFrom", Date(7e8 + i * 600.0)},
                    {"dateTo", Date(7e8 + i * 600.0 + 3600)},
                    {"flag", false},
                    {"amount", i % 5},
                });
            }
            return *PropertyListSerialization::encode(PlistDictionary{{"events", events}});
        }
    }
}

// A field of /proc/self/status in KiB.
double statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1));
        }
    }
    return 0;
}

void BM_ReadPropertyList(benchmark::State& state) {
    const QByteArray bytes = input(int(state.range(0)));
    // The peak is measured from here: memory freed while making the input
    // goes back to the system, and writing 5 resets the peak to what is held.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    const double held = statusKiB("VmRSS");
    bool read = false;
    for (auto _ : state) {
        const auto value = PropertyListSerialization::decode(bytes);
        read = value.has_value();
        benchmark::DoNotOptimize(value);
    }
    const double peak = peakReset ? (statusKiB("VmHWM") - held) / 1024 : -1;
    state.counters["input_MiB"] = double(bytes.size()) / (1024 * 1024);
    state.counters["peak_MiB"] = peak;
    state.counters["peak_per_input"] = peak / (double(bytes.size()) / (1024 * 1024));
    state.counters["read"] = read ? 1 : 0;
}
BENCHMARK(BM_ReadPropertyList)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
