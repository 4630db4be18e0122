#pragma once

// A throwaway PostgreSQL cluster for the cloud benchmarks, started with the
// cloud tests' script: its administrator and one parent (a login role of
// "corvinta_parents" with a random password). Stopped when it ends.

#include "platform/cloud/CloudAccount.h"
#include "platform/cloud/PostgresConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <map>

namespace benchcloud {

struct PgCluster {
    QTemporaryDir state;
    cloud::CloudAccount admin;
    cloud::CloudAccount parent;
    bool ready = false;

    explicit PgCluster(const QString& parentRole) {
        if (std::system(QStringLiteral("'%1' start '%2' >/dev/null")
                            .arg(QStringLiteral(CORVINTA_PG_CLUSTER_SCRIPT), state.path())
                            .toLocal8Bit()) != 0) {
            return;
        }
        QFile env(state.filePath("server.env"));
        if (!env.open(QIODevice::ReadOnly)) return;
        std::map<QString, QString> values;
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                values[QString::fromUtf8(line.left(equals))] =
                    QString::fromUtf8(line.mid(equals + 1));
        }
        admin.host = values["PGHOST"];
        admin.port = values["PGPORT"].toInt();
        admin.database = values["PGDATABASE"];
        admin.userName = values["PGUSER"];
        admin.password = values["PGPASSWORD"];
        admin.timeoutMilliseconds = 60000;
        parent = admin;
        parent.userName = parentRole;
        parent.password = QUuid::createUuid().toString(QUuid::Id128);
        parent.assetFolder = state.filePath("assets");
        cloud::PgConnection connection(admin);
        ready = !connection.run(
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE corvinta_parents")
                .arg(parentRole, parent.password)
                .toUtf8()
                .constData());
    }
    ~PgCluster() {
        std::system(QStringLiteral("'%1' stop '%2' >/dev/null")
                        .arg(QStringLiteral(CORVINTA_PG_CLUSTER_SCRIPT), state.path())
                        .toLocal8Bit());
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;
};

}  // namespace benchcloud
