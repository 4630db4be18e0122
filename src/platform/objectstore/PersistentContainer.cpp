#include "platform/objectstore/PersistentContainer.h"

#include "platform/objectstore/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace objectstore {

extern const char* const rowIdColumnName;
extern const char* const rowVersionColumnName;

namespace {

// Marks the files this store made ("CDOS"), so another program's database is
// refused rather than changed.
constexpr std::int64_t applicationId = 0x43444F53;

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString columnType(AttributeType type) {
    switch (type) {
        case AttributeType::text:
            return QStringLiteral("TEXT");
        case AttributeType::integer64:
            return QStringLiteral("INTEGER");
        case AttributeType::boolean:
            return QStringLiteral("INTEGER");
        case AttributeType::date:
            return QStringLiteral("REAL");
        case AttributeType::decimal:
            return QStringLiteral("TEXT");
        case AttributeType::binary:
            return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// Runs `work` in one write transaction.
Status inTransaction(SqliteDatabase& database, const std::function<Status()>& work) {
    if (Status status = database.execute(QStringLiteral("BEGIN IMMEDIATE")); !status) {
        return status;
    }
    Status status = work();
    if (status) {
        status = database.execute(QStringLiteral("COMMIT"));
    }
    if (!status) {
        database.execute(QStringLiteral("ROLLBACK"));
    }
    return status;
}

// The lower-cased names of the table's columns.
Result<QSet<QString>> tableColumns(SqliteDatabase& database, const QString& table) {
    Result<std::shared_ptr<SqliteStatement>> info =
        database.prepare(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    if (!info) {
        return info.status();
    }
    QSet<QString> columns;
    SqliteStatement& statement = **info;
    StatementScope scope(statement);
    SqliteStatement::Step step;
    while ((step = statement.step()) == SqliteStatement::Step::row) {
        columns.insert(statement.value(1, AttributeType::text).text()->toLower());
    }
    if (step == SqliteStatement::Step::error) {
        return Status::failure(database.errorMessage());
    }
    return columns;
}

QString versionColumnDefinition() {
    return quoted(QLatin1String(rowVersionColumnName)) +
           QStringLiteral(" INTEGER NOT NULL DEFAULT 1");
}

// Changes of the store's own layout (not the model's), numbered and recorded
// in "Z_METADATA" under "storeRevision"; each is safe to run again.
struct StoreRevision {
    int number;
    Status (*apply)(SqliteDatabase& database, const ManagedObjectModel& model);
};

const StoreRevision storeRevisions[] = {
    // 1: a version in every row, which every update raises, so that writers
    // can tell whether a row changed since they read it.
    {1,
     [](SqliteDatabase& database, const ManagedObjectModel& model) -> Status {
         for (const EntityDescription& entity : model.entities()) {
             const QString table = quoted(entity.name());
             Result<QSet<QString>> columns = tableColumns(database, table);
             if (!columns) {
                 return columns.status();
             }
             if (columns->contains(QString::fromLatin1(rowVersionColumnName).toLower())) {
                 continue;
             }
             if (Status status =
                     database.execute(QStringLiteral("ALTER TABLE ") + table +
                                      QStringLiteral(" ADD COLUMN ") + versionColumnDefinition());
                 !status) {
                 return status;
             }
         }
         return Status::success();
     }},
};

Status applyStoreRevisions(SqliteDatabase& database, const ManagedObjectModel& model) {
    if (Status status = database.execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"Z_METADATA\" (\"Z_KEY\" TEXT PRIMARY "
                           "KEY, \"Z_VALUE\" INTEGER)"));
        !status) {
        return status;
    }
    Result<Value> stored = database.queryValue(
        QStringLiteral("SELECT \"Z_VALUE\" FROM \"Z_METADATA\" WHERE \"Z_KEY\" = 'storeRevision'"),
        AttributeType::integer64);
    if (!stored) {
        return stored.status();
    }
    const std::int64_t current = stored->integer().value_or(0);
    for (const StoreRevision& revision : storeRevisions) {
        if (revision.number <= current) {
            continue;
        }
        if (Status status = revision.apply(database, model); !status) {
            return Status::failure(QStringLiteral("store revision ") +
                                   QString::number(revision.number) + QStringLiteral(": ") +
                                   status.error());
        }
        if (Status status = database.execute(
                QStringLiteral("INSERT OR REPLACE INTO \"Z_METADATA\" (\"Z_KEY\", \"Z_VALUE\") "
                               "VALUES ('storeRevision', ") +
                QString::number(revision.number) + QLatin1Char(')'));
            !status) {
            return status;
        }
    }
    return Status::success();
}

// Whether the open file is an intact store of ours (or an empty file); the
// reason when not. Reads only.
Status checkIdentity(SqliteDatabase& database) {
    // A file that is not a database fails at its first read; damaged pages
    // fail the quick check.
    Result<Value> check =
        database.queryValue(QStringLiteral("PRAGMA quick_check(1)"), AttributeType::text);
    if (!check) {
        return Status::failure(QStringLiteral("the file is damaged or not a database (") +
                               check.error() + QLatin1Char(')'));
    }
    if (check->text() != QStringLiteral("ok")) {
        return Status::failure(QStringLiteral("the file is damaged (") + check->description() +
                               QLatin1Char(')'));
    }
    Result<Value> identity =
        database.queryValue(QStringLiteral("PRAGMA application_id"), AttributeType::integer64);
    Result<Value> tables = database.queryValue(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"),
        AttributeType::integer64);
    if (!identity || !tables) {
        return Status::failure(identity ? tables.error() : identity.error());
    }
    const std::int64_t foundId = identity->integer().value_or(0);
    if (foundId != applicationId && (foundId != 0 || tables->integer().value_or(0) > 0)) {
        return Status::failure(QStringLiteral("the file belongs to another program"));
    }
    return Status::success();
}

}  // namespace

PersistentContainer::PersistentContainer(QString name,
                                         std::shared_ptr<const ManagedObjectModel> model)
    : m_name(std::move(name)), m_model(std::move(model)) {}

PersistentContainer::~PersistentContainer() = default;

QString PersistentContainer::storeFileName() const { return m_name + QStringLiteral(".sqlite"); }

void PersistentContainer::setMigrations(std::vector<SchemaMigration> migrations) {
    m_migrations = std::move(migrations);
    std::sort(
        m_migrations.begin(), m_migrations.end(),
        [](const SchemaMigration& a, const SchemaMigration& b) { return a.version < b.version; });
}

QString PersistentContainer::storePath() const {
    return m_coordinator ? m_coordinator->path() : QString();
}

Status PersistentContainer::loadPersistentStore(const QString& path) {
    if (m_coordinator) {
        return Status::failure(QStringLiteral("The store is already loaded"));
    }
    if (!m_model) {
        return Status::failure(QStringLiteral("The container has no model"));
    }
    if (Status status = m_model->validate(); !status) {
        return Status::failure(QStringLiteral("Invalid model: ") + status.error());
    }
    auto failure = [&](const QString& message) {
        return Status::failure(QStringLiteral("Unable to load the store ") + m_name +
                               QStringLiteral(" at ") + path + QStringLiteral(": ") + message);
    };
    for (size_t index = 1; index < m_migrations.size(); ++index) {
        if (m_migrations[index].version == m_migrations[index - 1].version) {
            return failure(QStringLiteral("two migrations have the number ") +
                           QString::number(m_migrations[index].version));
        }
    }
    if (!m_migrations.empty() && m_migrations.front().version < 1) {
        return failure(QStringLiteral("migration numbers start at 1"));
    }
    const QFileInfo file(path);
    if (path.isEmpty() || file.isDir()) {
        return failure(QStringLiteral("not a file path"));
    }
    if (!QDir().mkpath(file.absolutePath())) {
        return failure(QStringLiteral("the folder cannot be created"));
    }

    // An existing file is first checked through a read-only connection: a
    // connection that may write would roll back another program's unfinished
    // transaction or fold its WAL file into its database before we could
    // refuse it.
    const bool existed = file.exists();
    if (existed) {
        Result<std::shared_ptr<SqliteDatabase>> reader =
            SqliteDatabase::openReadOnly(path, StoreCoordinator::busyTimeoutMilliseconds);
        if (!reader) {
            return failure(reader.error());
        }
        if (Status status = checkIdentity(*reader.value()); !status) {
            return failure(status.error());
        }
    }
    Result<std::shared_ptr<SqliteDatabase>> opened =
        SqliteDatabase::open(path, true, StoreCoordinator::busyTimeoutMilliseconds);
    if (!opened) {
        return failure(opened.error());
    }
    SqliteDatabase& database = *opened.value();
    if (!existed) {
        // Made by another program since the look above?
        if (Status status = checkIdentity(database); !status) {
            return failure(status.error());
        }
    }

    Result<Value> mode =
        database.queryValue(QStringLiteral("PRAGMA journal_mode = WAL"), AttributeType::text);
    if (!mode || mode->text().value_or(QString()).toLower() != QStringLiteral("wal")) {
        return failure(QStringLiteral("WAL mode is not available") +
                       (mode ? QString() : QStringLiteral(" (") + mode.error() + QLatin1Char(')')));
    }
    if (Status status = buildSchema(database); !status) {
        return failure(status.error());
    }
    if (Status status = migrate(database); !status) {
        return failure(status.error());
    }

    m_coordinator = std::make_shared<StoreCoordinator>(file.absoluteFilePath(), m_model);
    m_coordinator->setWriteHook(std::move(m_pendingHook));
    m_viewContext.reset(
        new ManagedObjectContext(m_coordinator, ManagedObjectContext::ConcurrencyType::mainQueue));
    if (Status status = m_viewContext->ready(); !status) {
        m_viewContext.reset();
        m_coordinator.reset();
        return failure(status.error());
    }
    return Status::success();
}

Status PersistentContainer::buildSchema(SqliteDatabase& database) {
    return inTransaction(database, [&]() -> Status {
        if (Status status = database.execute(QStringLiteral("PRAGMA application_id = ") +
                                             QString::number(applicationId));
            !status) {
            return status;
        }
        for (const EntityDescription& entity : m_model->entities()) {
            const QString table = quoted(entity.name());
            QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table +
                             QStringLiteral(" (") + QLatin1String(rowIdColumnName) +
                             QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
            for (const AttributeDescription& attribute : entity.attributes()) {
                create += QStringLiteral(", ") + quoted(attribute.name) + QLatin1Char(' ') +
                          columnType(attribute.type);
            }
            create += QStringLiteral(", ") + versionColumnDefinition() + QLatin1Char(')');
            if (Status status = database.execute(create); !status) {
                return status;
            }
            // Columns of attributes added to the model since the file was made.
            Result<QSet<QString>> found = tableColumns(database, table);
            if (!found) {
                return found.status();
            }
            const QSet<QString>& columns = *found;
            for (const AttributeDescription& attribute : entity.attributes()) {
                if (!columns.contains(attribute.name.toLower())) {
                    const QString alter = QStringLiteral("ALTER TABLE ") + table +
                                          QStringLiteral(" ADD COLUMN ") + quoted(attribute.name) +
                                          QLatin1Char(' ') + columnType(attribute.type);
                    if (Status status = database.execute(alter); !status) {
                        return status;
                    }
                }
                if (attribute.indexed) {
                    const QString index = quoted(entity.name() + QLatin1Char('_') + attribute.name +
                                                 QStringLiteral("_index"));
                    if (Status status =
                            database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index +
                                             QStringLiteral(" ON ") + table + QLatin1Char('(') +
                                             quoted(attribute.name) + QLatin1Char(')'));
                        !status) {
                        return status;
                    }
                }
            }
            for (const QStringList& attributes : entity.compoundIndexes()) {
                QStringList columns;
                for (const QString& attribute : attributes) {
                    columns << quoted(attribute);
                }
                const QString index =
                    quoted(entity.name() + QLatin1Char('_') + attributes.join(QLatin1Char('_')) +
                           QStringLiteral("_index"));
                if (Status status =
                        database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index +
                                         QStringLiteral(" ON ") + table + QLatin1Char('(') +
                                         columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
                    !status) {
                    return status;
                }
            }
            for (const EntityDescription::SpanLengthIndex& span : entity.spanLengthIndexes()) {
                if (Status status = database.execute(
                        QStringLiteral("CREATE INDEX IF NOT EXISTS ") +
                        quoted(spanLengthIndexName(entity, span)) + QStringLiteral(" ON ") + table +
                        QLatin1Char('(') + spanLengthSql(span) + QLatin1Char(')'));
                    !status) {
                    return status;
                }
            }
        }
        return applyStoreRevisions(database, *m_model);
    });
}

Status PersistentContainer::migrate(SqliteDatabase& database) {
    Result<Value> version =
        database.queryValue(QStringLiteral("PRAGMA user_version"), AttributeType::integer64);
    if (!version) {
        return version.status();
    }
    m_schemaVersion = static_cast<int>(version->integer().value_or(0));
    for (const SchemaMigration& migration : m_migrations) {
        if (migration.version <= m_schemaVersion) {
            continue;
        }
        Status status = inTransaction(database, [&]() -> Status {
            if (migration.apply) {
                if (Status applied = migration.apply(database); !applied) {
                    return applied;
                }
            }
            return database.execute(QStringLiteral("PRAGMA user_version = ") +
                                    QString::number(migration.version));
        });
        if (!status) {
            return Status::failure(QStringLiteral("migration ") +
                                   QString::number(migration.version) + QStringLiteral(" (") +
                                   migration.name + QStringLiteral(") failed: ") + status.error());
        }
        m_schemaVersion = migration.version;
    }
    return Status::success();
}

std::shared_ptr<ManagedObjectContext> PersistentContainer::newBackgroundContext() const {
    if (!m_coordinator) {
        return nullptr;
    }
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(
        m_coordinator, ManagedObjectContext::ConcurrencyType::privateQueue));
}

void PersistentContainer::performBackgroundTask(
    std::function<void(ManagedObjectContext&)> block) const {
    std::shared_ptr<ManagedObjectContext> context = newBackgroundContext();
    if (!context) {
        return;
    }
    ManagedObjectContext* raw = context.get();
    raw->perform([context = std::move(context), block = std::move(block)] { block(*context); });
}

void PersistentContainer::setWriteHook(WriteHook hook) {
    if (m_coordinator) {
        m_coordinator->setWriteHook(std::move(hook));
    } else {
        m_pendingHook = std::move(hook);
    }
}

}  // namespace objectstore
