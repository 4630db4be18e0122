#include "platform/objectstore/PersistentContainer.h"

#include "platform/objectstore/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace objectstore {

extern const char* const rowIdColumnName;

namespace {

// Marks the files this store made ("CDOS"), so another program's database is
// refused rather than changed.
constexpr std::int64_t applicationId = 0x43444F53;

QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString columnType(AttributeType type) {
    switch (type) {
        case AttributeType::text: return QStringLiteral("TEXT");
        case AttributeType::integer64: return QStringLiteral("INTEGER");
        case AttributeType::boolean: return QStringLiteral("INTEGER");
        case AttributeType::date: return QStringLiteral("REAL");
        case AttributeType::decimal: return QStringLiteral("TEXT");
        case AttributeType::binary: return QStringLiteral("BLOB");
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

}  // namespace

PersistentContainer::PersistentContainer(QString name,
                                         std::shared_ptr<const ManagedObjectModel> model)
    : m_name(std::move(name)), m_model(std::move(model)) {}

PersistentContainer::~PersistentContainer() = default;

QString PersistentContainer::storeFileName() const {
    return m_name + QStringLiteral(".sqlite");
}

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

    Result<std::shared_ptr<SqliteDatabase>> opened =
        SqliteDatabase::open(path, true, StoreCoordinator::busyTimeoutMilliseconds);
    if (!opened) {
        return failure(opened.error());
    }
    SqliteDatabase& database = *opened.value();

    // A file that is not a database fails at its first read; damaged pages
    // fail the quick check.
    Result<Value> check =
        database.queryValue(QStringLiteral("PRAGMA quick_check(1)"), AttributeType::text);
    if (!check) {
        return failure(QStringLiteral("the file is damaged or not a database (") + check.error() +
                       QLatin1Char(')'));
    }
    if (check->text() != QStringLiteral("ok")) {
        return failure(QStringLiteral("the file is damaged (") + check->description() +
                       QLatin1Char(')'));
    }
    Result<Value> identity =
        database.queryValue(QStringLiteral("PRAGMA application_id"), AttributeType::integer64);
    Result<Value> tables = database.queryValue(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"),
        AttributeType::integer64);
    if (!identity || !tables) {
        return failure(identity ? tables.error() : identity.error());
    }
    const std::int64_t foundId = identity->integer().value_or(0);
    if (foundId != applicationId && (foundId != 0 || tables->integer().value_or(0) > 0)) {
        return failure(QStringLiteral("the file belongs to another program"));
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
            create += QLatin1Char(')');
            if (Status status = database.execute(create); !status) {
                return status;
            }
            // Columns of attributes added to the model since the file was made.
            Result<std::shared_ptr<SqliteStatement>> info =
                database.prepare(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
            if (!info) {
                return info.status();
            }
            QSet<QString> columns;
            {
                SqliteStatement& statement = **info;
                StatementScope scope(statement);
                SqliteStatement::Step step;
                while ((step = statement.step()) == SqliteStatement::Step::row) {
                    columns.insert(statement.value(1, AttributeType::text).text()->toLower());
                }
                if (step == SqliteStatement::Step::error) {
                    return Status::failure(database.errorMessage());
                }
            }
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
        }
        return Status::success();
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
