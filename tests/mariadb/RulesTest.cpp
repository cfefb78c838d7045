// SPDX-License-Identifier: MIT
// The rules by which values of a MariaDB server become fields of records; no server is needed.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "LockRules.h"
#include "Names.h"
#include "OptionFile.h"
#include "ServerText.h"
#include "Texts.h"

using namespace xrmariadb;

TEST(MariadbServerText, TellsHostsPortsAndSockets) {
    const struct {
        const char* text;
        const char* result;  // host, socket, port and whether it is a socket; "-" where the text is refused
    } rows[] = {
        {"", "localhost||0|1"},
        {"localhost", "localhost||0|1"},
        {"/run/s.sock", "localhost|/run/s.sock|0|1"},
        {"db_1.example", "db_1.example||0|0"},
        {"localhost:3307", "localhost||3307|0"},
        {"[::1]", "::1||0|0"},
        {"[fe80::1%eth0]:65535", "fe80::1%eth0||65535|0"},
        {"::1", "::1||0|0"},
    };
    for (const auto& row : rows) {
        const auto address = parseServerText(row.text);
        ASSERT_TRUE(address) << row.text;
        EXPECT_EQ(address->host + "|" + address->socket + "|" + std::to_string(address->port) + "|" +
                      std::to_string(address->unixSocket),
                  row.result)
            << row.text;
    }
    for (const char* text : {"host:0",      "host:65536",  "host:99999999999",
                             "host:",       "host:3x",     ":3306",
                             "[]:3306",     "[::1",        "[::1]3306",
                             "[host]:3306", "a:1,b:2",     "a,b",
                             "a;3306",      "dbhost;3306", "tcp://user:word@host",
                             "tcp://host",  "user@host",   "h ost",
                             "host\n",      "./socket",    "::1::2",
                             "fe80::1%"}) {
        EXPECT_FALSE(parseServerText(text)) << text;
    }
    EXPECT_TRUE(parseServerText("/" + std::string(106, 's')));
    EXPECT_FALSE(parseServerText("/" + std::string(107, 's')));
}

TEST(MariadbOptionFile, EveryMentionOfTlsCountsAndIncludesAreSeen) {
    for (const char* line :
         {"ssl", "ssl=0", "skip-ssl", "disable_ssl", "loose-ssl-ca=x", "\t SSL_CA = x", "ssl-verify-server-cert=0",
          "ssl-c=x", "tls-peer-fp=1", "tls_version", "connection=host=h;ssl_ca=x"}) {
        EXPECT_TRUE(namesTlsOption(line)) << line;
    }
    for (const char* line : {"", "# ssl", " ;ssl-ca=x", "[ssl]", "password=ssl", "host = tls.example"}) {
        EXPECT_FALSE(namesTlsOption(line)) << line;
    }
    std::istringstream lines("[vexo]\nuser=x\n \t!include /etc/my.cnf\n");
    EXPECT_TRUE(readOptionFile(lines).includes);
    std::istringstream returns("[vexo]\rssl-ca=x\r!include y");
    const OptionFileContents contents = readOptionFile(returns);
    EXPECT_TRUE(contents.tls && contents.includes);
}

TEST(MariadbServerText, SplitsClientAddressesAtTheLastColon) {
    const struct {
        const char* text;
        const char* host;
        bool unixSocket;
        bool loopback;
    } rows[] = {
        {"localhost", "localhost", true, true},
        {"localhost:5", "localhost", false, true},
        {"::1:44534", "::1", false, true},
        {"127.9.0.1:1", "127.9.0.1", false, true},
        {"::ffff:127.0.0.1:7", "::ffff:127.0.0.1", false, true},
        {"10.0.0.127:1", "10.0.0.127", false, false},
        {"cut.at.64.charac", "cut.at.64.charac", false, false},
    };
    for (const auto& row : rows) {
        const ClientAddress address = splitClientAddress(row.text);
        EXPECT_EQ(address.host, row.host);
        EXPECT_EQ(address.unixSocket, row.unixSocket) << row.text;
        EXPECT_EQ(isLoopback(address.host), row.loopback) << row.text;
    }
}

TEST(MariadbTexts, KeepPrintableCharactersWholeAndNothingElse) {
    const struct {
        const char* text;
        const char* cleaned;
    } rows[] = {
        {"plain ñ 漢 😀", "plain ñ 漢 😀"},
        {"a\"b\\c\n\x1b[31m\x7f", "a?b?c??[31m?"},
        {"\xc2\x9b"
         "31m",
         "??31m"},                          // a terminal's other way to begin a sequence
        {"\xff\xc3", "??"},                 // no character, and one cut short
        {"\xc0\xaf\xe0\x80\xaf", "?????"},  // "/" in more bytes than it takes
        {"\xed\xa0\x80", "???"},            // half of a pair
    };
    for (const auto& row : rows)
        EXPECT_EQ(cleanText(row.text), row.cleaned);
    EXPECT_EQ(cleanFileName("C:\\\"x\""), "C:\\?x?");

    EXPECT_EQ(cutUtf8("aé", 3), "aé");
    EXPECT_EQ(cutUtf8("aé", 2), "a");
    EXPECT_EQ(cutUtf8("😀", 3), "");
    char field[4] = {'x', 'x', 'x', 'x'};
    fill(field, "aéz");
    EXPECT_EQ(std::string(field, sizeof field), std::string("aé\0", 4));
}

TEST(MariadbTexts, NumbersStopAtTheEndsOfTheirFields) {
    EXPECT_EQ(toNumber("33177.950"), 33177U);
    EXPECT_EQ(toNumber("-3.5"), 0U);
    EXPECT_EQ(toNumber("99999999999999999999"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate(4294967296U), 4294967295U);
    EXPECT_EQ(saturateSigned(18446744073709547520U), 2147483647);
    EXPECT_EQ(kilobytes(1025), 2U);
    EXPECT_EQ(kilobytes(0), 0U);
}

TEST(MariadbNames, FindTheTableOfAFile) {
    const struct {
        const char* path;
        const char* key;
        const char* tablespace;
    } rows[] = {
        {"/data/shop/items.ibd", "shop/items", "shop/items.ibd"},
        {"./shop/parts#P#p0#SP#s1.ibd", "shop/parts", "shop/parts#P#p0#SP#s1.ibd"},
        {"/other/shop/a@0060b@0020@0p.MYI", "shop/a@0060b@0020@0p", "shop/a@0060b@0020@0p.MYI"},
        {".//undo001", "", "undo001"},
        {"/data/ibdata1", "", "ibdata1"},
        {"/data/binlog.000001", "", "binlog.000001"},  // or a table of a schema "data" would own it
        {"items.ibd", "", "items.ibd"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tableKey(row.path), row.key) << row.path;
        EXPECT_EQ(tablespaceKey(row.path), row.tablespace) << row.path;
    }
    EXPECT_EQ(absolutePath(".//undo001", "/data/"), "/data/undo001");
    EXPECT_EQ(absolutePath("/far/x.ibd", "/data/"), "/far/x.ibd");
    EXPECT_LT(fileRank("t.MYD"), fileRank("t.MYI"));

    EXPECT_EQ(quotedName("a`b", "c"), "`a``b`.`c`");
    EXPECT_EQ(withoutPartition("`a`.`b` /* Partition `p1`, Subpartition `s` */"), "`a`.`b`");
    EXPECT_EQ(withoutPartition("`a`.`b /* Partition c`"), "`a`.`b /* Partition c`");
    EXPECT_EQ(unquoted("`a``b`.`c`"), "a`b.c");
    EXPECT_EQ(partitionKey("./shop/parts#P#p0#SP#s1.ibd"), "shop/parts#P#p0#SP#s1");
    EXPECT_EQ(partitionKey("./shop/items.ibd"), "");
}

TEST(MariadbLockRules, GiveModeAndStateCodes) {
    const struct {
        const char* lock;
        int transactional;
        int other;
    } modes[] = {{"SHARED_HIGH_PRIO", 254, 246},  {"SHARED_READ_ONLY", 254, 246},     {"MDL_SHARED_UPGRADABLE", 0, 248},
                 {"SHARED_NO_WRITE", 0, 248},     {"SHARED_NO_READ_WRITE", 252, 244}, {"MDL_EXCLUSIVE", 252, 244},
                 {"OF_A_LATER_VERSION", 254, 246}};
    for (const auto& row : modes) {
        EXPECT_EQ(openMode(lockStrength(row.lock), true), row.transactional) << row.lock;
        EXPECT_EQ(openMode(lockStrength(row.lock), false), row.other) << row.lock;
    }
    EXPECT_EQ(rowLocks(2, true), 1U) << "the awaited one is counted by the engine";
    EXPECT_EQ(rowLocks(0, true), 0U);
    EXPECT_EQ(transactionState(true, true), 19);
    EXPECT_EQ(transactionState(false, true), 1019);
    EXPECT_EQ(connectionStatus("Sleep"), 0);
    EXPECT_EQ(connectionStatus("Query"), 1);
    EXPECT_EQ(connectionStatus("Killed"), 2);
}
