// SPDX-License-Identifier: MIT
// The field rules that the libraries of all servers share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <string>

#include "Log.h"
#include "ServerText.h"
#include "Texts.h"

using namespace xr;

TEST(ServerText, TellsHostsPortsAndSockets) {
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

TEST(ServerTexts, KeepPrintableCharactersWholeAndNothingElse) {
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
    EXPECT_EQ(cleanLine("at \"C:\\\"\n"), "at \"C:\\\"?");

    EXPECT_EQ(cutUtf8("aé", 3), "aé");
    EXPECT_EQ(cutUtf8("aé", 2), "a");
    EXPECT_EQ(cutUtf8("😀", 3), "");
    char field[4] = {'x', 'x', 'x', 'x'};
    fill(field, "aéz");
    EXPECT_EQ(std::string(field, sizeof field), std::string("aé\0", 4));
}

TEST(ServerTexts, NumbersStopAtTheEndsOfTheirFields) {
    EXPECT_EQ(toNumber("33177.950"), 33177U);
    EXPECT_EQ(toNumber("-3.5"), 0U);
    EXPECT_EQ(toNumber("99999999999999999999"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate(4294967296U), 4294967295U);
    EXPECT_EQ(saturateSigned(18446744073709547520U), 2147483647);
    EXPECT_EQ(kilobytes(1025), 2U);
    EXPECT_EQ(kilobytes(0), 0U);
}

TEST(ServerLog, WaitsForNobodyWhoReadsAPipe) {
    const std::string path = testing::TempDir() + "log." + std::to_string(getpid());
    ASSERT_EQ(mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0);
    Log log("xr", path, false);
    log.tell("lost");
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    log.tell("lost");
    log.tell("lost");
    std::array<char, 1000> lines{};
    const auto size = ::read(reader, lines.data(), lines.size() - 1);
    ::close(reader);
    ::unlink(path.c_str());
    const std::string line(lines.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
    EXPECT_EQ(line.find("lost\n"), line.size() - 5) << "once, as soon as there is a reader: " << line;
}
