// A later start's hand-off: from starting the program with a link until it
// has handed the link to the running instance and exited. Aim: <= 200 ms.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QProcessEnvironment isolatedEnvironment(const QTemporaryDir& root) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir(root.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("HOME"), root.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

void BM_SecondStartHandOff(benchmark::State& state) {
    QTemporaryDir root;
    const QProcessEnvironment environment = isolatedEnvironment(root);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(CORVINTA2_PROGRAM), {});
    first.waitForStarted();
    // Wait until the first instance listens: a hand-off then succeeds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(CORVINTA2_PROGRAM), {QStringLiteral("corvinta2://calendar")});
        probe.waitForFinished(5000);
        if (probe.exitCode() == 0 && first.state() == QProcess::Running) {
            break;
        }
    }
    for (auto _ : state) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(CORVINTA2_PROGRAM), {QStringLiteral("corvinta2://reminders")});
        second.waitForFinished(10000);
        if (second.exitCode() != 0) {
            state.SkipWithError("the second start did not hand over");
            break;
        }
    }
    first.terminate();
    first.waitForFinished(5000);
    if (first.state() == QProcess::Running) {
        first.kill();
        first.waitForFinished();
    }
}
BENCHMARK(BM_SecondStartHandOff)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
