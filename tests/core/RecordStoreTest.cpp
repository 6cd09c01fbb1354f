// The results stores against a real SQLite file and a real PostgreSQL server, fed through the
// spool as a station feeds them.

#include "app/core/RecordStore.h"
#include "app/core/RecordSpool.h"
#include "tests/support/TestRecords.h"

#ifdef TAVIK_HAVE_POSTGRESQL
#include "tests/support/PostgresServer.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace App;
namespace fs = std::filesystem;

namespace
{
std::string Scratch(const std::string& name)
{
    const fs::path path = fs::current_path() / ("store-" + name);
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

std::size_t Count(RecordStore& store, const RecordFilter& filter = {})
{
    std::vector<RecordRow> rows;
    std::string error;
    EXPECT_TRUE(store.Find(filter, rows, error)) << error;
    return rows.size();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The yield worked out the long way: per group, each unit's records in start order.
std::map<std::string, YieldRow> ExpectedYield(const std::vector<TestRecords::Spec>& specs,
                                              YieldBy by)
{
    std::map<std::string, std::vector<TestRecords::Spec>> groups;
    for (const TestRecords::Spec& s : specs)
        groups[by == YieldBy::STATION ? s.station
               : by == YieldBy::DAY   ? s.start.substr(0, 10)
                                      : s.plan]
            .push_back(s);
    std::map<std::string, YieldRow> out;
    for (auto& [key, records] : groups)
    {
        YieldRow& row = out[key];
        row.key = key;
        std::map<std::string, TestRecords::Spec> first;
        for (const TestRecords::Spec& s : records)
        {
            ++row.records;
            row.passed += s.outcome == "PASS" || s.outcome == "MARGINAL";
            auto [it, inserted] = first.emplace(s.serial, s);
            if (!inserted && s.start < it->second.start)
                it->second = s;
        }
        row.units = first.size();
        for (const auto& [serial, s] : first)
            row.firstPass += s.outcome == "PASS" || s.outcome == "MARGINAL";
    }
    return out;
}

// A unit that fails and passes on retest, one that passes marginally, a serial number that
// tries to end the statement, and several stations, days and plans.
std::vector<TestRecords::Spec> LineOfRecords()
{
    std::vector<TestRecords::Spec> specs;
    const char* serials[] = {"ENC-0001", "ENC-0002", "x'); DROP TABLE records; --",
                             "O'Brien \"quoted\" ;", "ENC-0003"};
    int id = 1;
    for (int day = 8; day <= 9; ++day)
        for (int unit = 0; unit < 5; ++unit)
        {
            TestRecords::Spec s;
            s.id = id++;
            s.serial = serials[unit];
            s.station = unit % 2 ? "station-b" : "station-a";
            s.plan = unit == 4 ? "cable" : "incoming";
            s.start =
                "2026-12-0" + std::to_string(day) + "T1" + std::to_string(unit) + ":00:00.000Z";
            s.outcome = day == 8 && unit == 1   ? "FAIL"
                        : day == 9 && unit == 3 ? "MARGINAL"
                        : day == 8 && unit == 4 ? "ERROR"
                                                : "PASS";
            if (s.outcome == "FAIL")
                s.rootCause = "Spikes: a bad cable or missing shield";
            specs.push_back(s);
        }
    return specs;
}

void CheckYield(RecordStore& store, const std::vector<TestRecords::Spec>& specs)
{
    for (const YieldBy by : {YieldBy::STATION, YieldBy::DAY, YieldBy::PLAN})
    {
        std::vector<YieldRow> rows;
        std::string error;
        ASSERT_TRUE(store.Yield(by, rows, error)) << error;
        const std::map<std::string, YieldRow> expected = ExpectedYield(specs, by);
        ASSERT_EQ(rows.size(), expected.size());
        for (const YieldRow& row : rows)
        {
            SCOPED_TRACE(row.key);
            ASSERT_TRUE(expected.count(row.key));
            const YieldRow& e = expected.at(row.key);
            EXPECT_EQ(row.records, e.records);
            EXPECT_EQ(row.units, e.units);
            EXPECT_EQ(row.passed, e.passed);
            EXPECT_EQ(row.firstPass, e.firstPass);
        }
    }
}

// The scenario both backends share: a spool imported twice, queried, a refused record kept.
void RoundTrip(RecordStore& store, const std::string& folder)
{
    std::string error;
    ASSERT_TRUE(store.Open(error)) << error;
    EXPECT_EQ(store.SchemaVersion(), kStoreSchemaVersion);
    const std::vector<TestRecords::Spec> specs = LineOfRecords();
    const std::string spoolFolder = folder + "/spool";
    for (const TestRecords::Spec& s : specs)
        TestRecords::Write(spoolFolder, s);
    // A record of a schema this program does not know, and a half-written one (no .json yet).
    std::ofstream(spoolFolder + "/" + TestRecords::Uuid(99) + ".json")
        << R"({"schema": "tavik-test-record/7", "uuid": ")" << TestRecords::Uuid(99) << "\"}";
    std::ofstream(spoolFolder + "/" + TestRecords::Uuid(98) + ".json.tmp") << "{";

    const RecordSpool spool(spoolFolder);
    EXPECT_EQ(spool.Waiting(store.Id()), specs.size() + 1);
    SpoolForward sent = spool.Forward(store);
    EXPECT_EQ(sent.stored, specs.size());
    EXPECT_EQ(sent.refused, 1u);
    EXPECT_EQ(sent.waiting, 1u);
    EXPECT_TRUE(sent.unreachable.empty()) << sent.unreachable;
    EXPECT_NE(spool.Refusal(TestRecords::Uuid(99), store.Id()).find("tavik-test-record/7"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(spool.JsonPath(TestRecords::Uuid(99))));

    // Imported again, and again with its markers lost: nothing is written twice.
    sent = spool.Forward(store);
    EXPECT_EQ(sent.stored + sent.already, 0u);
    for (const fs::directory_entry& entry : fs::directory_iterator(spoolFolder))
        if (entry.path().extension() == ".sent")
            fs::remove(entry.path());
    sent = spool.Forward(store);
    EXPECT_EQ(sent.stored, 0u);
    EXPECT_EQ(sent.already, specs.size());
    EXPECT_EQ(Count(store), specs.size());

    // The serial number that tries to end the statement is only a serial number.
    RecordFilter filter;
    filter.serial = "x'); DROP TABLE records; --";
    std::vector<RecordRow> rows;
    ASSERT_TRUE(store.Find(filter, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].serial, filter.serial);
    filter.serial = "O'Brien \"quoted\" ;";
    EXPECT_EQ(Count(store, filter), 2u);
    filter.serial = "ENC-0002' OR '1'='1";
    EXPECT_EQ(Count(store, filter), 0u);

    filter = {};
    filter.outcome = "FAIL";
    ASSERT_TRUE(store.Find(filter, rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serial, "ENC-0002");
    EXPECT_EQ(rows[0].rootCause, "Spikes: a bad cable or missing shield");
    filter = {};
    filter.since = "2026-12-09";
    filter.station = "station-b";
    EXPECT_EQ(Count(store, filter), 2u);

    std::string document;
    ASSERT_TRUE(store.Document(TestRecords::Uuid(3), document, error)) << error;
    EXPECT_EQ(document, ReadText(spool.JsonPath(TestRecords::Uuid(3))));
    CheckYield(store, specs);
}
} // namespace

#ifdef TAVIK_HAVE_SQLITE
TEST(RecordStore, SqliteRoundTripImportsTheSpoolOnceAndKeepsRefusedRecords)
{
    const std::string folder = Scratch("sqlite");
    std::string error;
    const std::unique_ptr<RecordStore> store = MakeRecordStore(folder + "/records.sqlite", error);
    ASSERT_TRUE(store) << error;
    RoundTrip(*store, folder);
    // A second program opening the same file finds the tables current.
    const std::unique_ptr<RecordStore> again = MakeRecordStore(folder + "/records.sqlite", error);
    ASSERT_TRUE(again->Open(error)) << error;
    EXPECT_EQ(again->Id(), store->Id());
    EXPECT_EQ(Count(*again), LineOfRecords().size());
}
#endif

TEST(RecordStore, SpecsNameTheBackendAndTheDataFolder)
{
    EXPECT_TRUE(IsPostgresSpec("postgresql://line-db/tavik?sslmode=require"));
    EXPECT_TRUE(IsPostgresSpec("postgres://line-db/tavik"));
    EXPECT_TRUE(IsPostgresSpec("service=line"));
    EXPECT_TRUE(IsPostgresSpec("host=/tmp dbname=tavik"));
    EXPECT_FALSE(IsPostgresSpec("/home/ada/records.sqlite"));
    EXPECT_FALSE(IsPostgresSpec("data/a=b.sqlite"));
    EXPECT_EQ(UserDataFolder("/x/data", "/home/ada"), "/x/data/tavik");
    EXPECT_EQ(UserDataFolder("relative", "/home/ada"), "/home/ada/.local/share/tavik");
    EXPECT_EQ(UserDataFolder(nullptr, nullptr), "");
#ifdef TAVIK_HAVE_POSTGRESQL
    std::string error;
    const auto store = MakeRecordStore("postgresql://ada:secret@line-db:5433/tavik", error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Id(), "postgresql://line-db:5433/tavik"); // no password in the markers
#endif
}

#ifdef TAVIK_HAVE_POSTGRESQL
class PostgresStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!m_Server.Start(why))
            GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
        ASSERT_EQ(m_Server.Admin("CREATE DATABASE tavik"), "");
    }

    std::unique_ptr<RecordStore> Open(const std::string& user = "postgres")
    {
        std::string error;
        auto store = MakeRecordStore(m_Server.Conninfo(user, "tavik"), error);
        EXPECT_TRUE(store) << error;
        if (store)
        {
            EXPECT_TRUE(store->Open(error)) << error;
        }
        return store;
    }

    PostgresServer m_Server;
};

TEST_F(PostgresStore, RoundTripImportsTheSpoolOnceAndKeepsRefusedRecords)
{
    std::string error;
    auto store = MakeRecordStore(m_Server.Conninfo("postgres", "tavik"), error);
    ASSERT_TRUE(store) << error;
    RoundTrip(*store, Scratch("pg"));
}

TEST_F(PostgresStore, TwoStationsWritingAtOnceStoreEveryRecordOnce)
{
    Open(); // the tables, made by the owner
    constexpr int kEach = 40;
    std::vector<TestRecords::Spec> all;
    const std::string folder = Scratch("two");
    for (int station = 0; station < 2; ++station)
        for (int i = 0; i < kEach; ++i)
        {
            TestRecords::Spec s;
            s.id = station * 1000 + i;
            s.station = station ? "station-b" : "station-a";
            s.serial = "ENC-" + std::to_string(i % 15);
            s.start = "2026-12-09T" + std::to_string(10 + i % 10) +
                      ":00:" + std::to_string(10 + i % 40) + ".000Z";
            s.outcome = i % 7 == 3 ? "FAIL" : "PASS";
            all.push_back(s);
            TestRecords::Write(folder + "/spool-" + std::to_string(station), s);
        }
    SpoolForward sent[2];
    std::vector<std::thread> stations;
    for (int station = 0; station < 2; ++station)
        stations.emplace_back(
            [&, station]
            {
                // Each station its own connection; both migrate-check and insert at once.
                std::string error;
                auto own = MakeRecordStore(m_Server.Conninfo("postgres", "tavik"), error);
                sent[station] =
                    RecordSpool(folder + "/spool-" + std::to_string(station)).Forward(*own);
            });
    for (std::thread& t : stations)
        t.join();
    for (const SpoolForward& s : sent)
    {
        EXPECT_EQ(s.stored, std::size_t(kEach));
        EXPECT_EQ(s.waiting, 0u) << s.unreachable;
    }
    auto store = Open();
    EXPECT_EQ(Count(*store), all.size());
    CheckYield(*store, all);
}

TEST_F(PostgresStore, ARecordMadeWhileTheServerIsDownIsSentAfterItsRestartExactlyOnce)
{
    auto store = Open();
    const std::string spoolFolder = Scratch("down") + "/spool";
    const RecordSpool spool(spoolFolder);
    for (int id = 1; id <= 2; ++id)
        TestRecords::Write(spoolFolder, TestRecords::Unit(id));
    EXPECT_EQ(spool.Forward(*store).stored, 2u);

    ASSERT_TRUE(m_Server.Stop());
    TestRecords::Write(spoolFolder, TestRecords::Unit(3, "ENC-0003", "FAIL"));
    SpoolForward sent = spool.Forward(*store);
    EXPECT_EQ(sent.stored, 0u);
    EXPECT_EQ(sent.refused, 0u);
    EXPECT_EQ(sent.waiting, 1u);
    EXPECT_FALSE(sent.unreachable.empty());
    EXPECT_EQ(spool.Waiting(store->Id()), 1u);
    EXPECT_TRUE(spool.Refusal(TestRecords::Uuid(3), store->Id()).empty());

    ASSERT_TRUE(m_Server.Start());
    sent = spool.Forward(*store); // the same store object: its connection is made again
    EXPECT_EQ(sent.stored, 1u) << sent.unreachable;
    EXPECT_EQ(spool.Waiting(store->Id()), 0u);
    EXPECT_EQ(spool.Forward(*store).stored, 0u);
    EXPECT_EQ(Count(*store), 3u);
}

TEST_F(PostgresStore, AStationRoleInsertsAndReadsAndARoleWithoutInsertIsRefused)
{
    Open(); // the tables, made by the owner
    // The roles as the README sets them up for a line.
    ASSERT_EQ(m_Server.Admin("CREATE ROLE station LOGIN;"
                             "GRANT CONNECT ON DATABASE tavik TO station;"
                             "CREATE ROLE viewer LOGIN;"
                             "GRANT CONNECT ON DATABASE tavik TO viewer;"),
              "");
    ASSERT_EQ(m_Server.Admin("GRANT USAGE ON SCHEMA public TO station, viewer;"
                             "GRANT SELECT, INSERT ON records, measurements, stations TO station;"
                             "GRANT SELECT ON schema_migrations TO station;"
                             "GRANT SELECT ON ALL TABLES IN SCHEMA public TO viewer;",
                             "tavik"),
              "");
    const std::string spoolFolder = Scratch("roles") + "/spool";
    TestRecords::Write(spoolFolder, TestRecords::Unit(7, "ENC-0007"));
    const RecordSpool spool(spoolFolder);

    auto viewer = Open("viewer");
    SpoolForward sent = spool.Forward(*viewer);
    EXPECT_EQ(sent.refused, 1u);
    EXPECT_EQ(sent.waiting, 1u);
    EXPECT_NE(spool.Refusal(TestRecords::Uuid(7), viewer->Id()).find("permission denied"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(spool.JsonPath(TestRecords::Uuid(7))));
    EXPECT_EQ(Count(*viewer), 0u);

    // The rights given, the next pass sends it.
    ASSERT_EQ(m_Server.Admin("GRANT INSERT ON records, measurements, stations TO viewer", "tavik"),
              "");
    EXPECT_EQ(spool.Forward(*viewer).stored, 1u);
    EXPECT_TRUE(spool.Refusal(TestRecords::Uuid(7), viewer->Id()).empty());

    // The station role stores and reads back; the store is the same database, so the record
    // the viewer sent counts as sent.
    TestRecords::Write(spoolFolder, TestRecords::Unit(8, "ENC-0008"));
    auto station = Open("station");
    EXPECT_EQ(station->Id(), viewer->Id());
    sent = spool.Forward(*station);
    EXPECT_EQ(sent.stored, 1u);
    EXPECT_EQ(sent.waiting, 0u);
    EXPECT_EQ(sent.refused, 0u) << (sent.refusals.empty() ? "" : sent.refusals[0]);
    EXPECT_EQ(Count(*station), 2u);
}
#endif
