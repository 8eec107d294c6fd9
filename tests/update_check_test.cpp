// The update check against a server on 127.0.0.1 that each test starts itself: what the
// dialog would show for each answer, the limits of the request, and the version parse.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>

#include "app/CUpDlg.h"
#include "platform/http.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

// The download-link check compares c.result with NEWER by pointer, which holds because each case
// row stores these very constants.
constexpr const char* LATEST = "You are running the latest version.";
constexpr const char* NEWER = "Download latest version:";
constexpr const char* FAILED = "Cannot connect to remote server.";

// Points the program at a server for the life of the object.
class ServerSetting {
public:
    // Overwrites any existing value; the destructor removes the variable rather than restoring an
    // earlier value, so nested settings would leave none behind.
    explicit ServerSetting(const std::string& address) { setenv("QUORVANE_UPDATE_SERVER", address.c_str(), 1); }
    ~ServerSetting() { unsetenv("QUORVANE_UPDATE_SERVER"); }
};

// latest starts at -1 so an untouched value would show. The reached flag and the version are then
// turned into the dialog texts. The setting is removed when the function returns, after the fetch.
UpdateCheckTexts CheckAgainst(const std::string& address, const HttpLimits& limits = UPDATE_LIMITS)
{
    ServerSetting setting(address);
    float latest = -1;
    int reached = FetchLatestVersion(latest, limits);
    return DescribeUpdateCheck(reached, latest);
}

// Builds a reply with the given body and status, leaving the other reply fields at their defaults.
LocalHttpServer::Reply Body(const std::string& body, int status = 200)
{
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// One scenario: a reply the local server gives and the latest-version and result texts expected
// from it. ownVersion is the same for every case.
struct AnswerCase {
    const char* name;
    LocalHttpServer::Reply reply;
    const char* latestVersion; // "" when the line keeps its template text
    const char* result;
};

TEST(UpdateCheck, WhatTheDialogShowsForEachAnswer)
{
    // 1996 spaces plus "5.7\n" make a 2000-byte body sent without a length in 300-byte pieces 15
    // ms apart. The version arrives only in the seventh piece, bytes 1800 to 1999, so the reader
    // must keep reading past the early pieces.
    LocalHttpServer::Reply inParts = Body(std::string(1996, ' ') + "5.7\n");
    inParts.chunk = 300;
    inParts.chunkDelayMs = 15;
    inParts.sendLength = false;
    // "9.9" followed by 1 MiB of spaces, once announced by a length and once only streamed. Both
    // must fail even though the text starts with a newer version.
    LocalHttpServer::Reply bigWithLength = Body("9.9" + std::string(1 << 20, ' '));
    LocalHttpServer::Reply bigStreamed = bigWithLength;
    bigStreamed.sendLength = false;
    // A hand-built chunked body: one 3-byte chunk holding 5.8, then the closing zero chunk. The
    // client must decode the framing, not read the size line as the version.
    LocalHttpServer::Reply chunkedEncoding = Body("3\r\n5.8\r\n0\r\n\r\n");
    chunkedEncoding.sendLength = false;
    chunkedEncoding.extraHeaders = "Transfer-Encoding: chunked\r\n";

    // 5.61 prints as "v 5.6" yet still counts as newer, so the comparison uses the parsed number,
    // not the printed one. Error statuses fail even with a number in the body.
    const AnswerCase cases[] = {
        {"same version", Body("5.6"), "v 5.6", LATEST},
        {"older version", Body("4.9\n"), "v 4.9", LATEST},
        {"newer by a hundredth", Body("5.61"), "v 5.6", NEWER},
        {"newer, then a line", Body("5.7\nmore"), "v 5.7", NEWER},
        {"newer, then words", Body("5.7 is out"), "v 5.7", NEWER},
        {"white space first", Body(" \t\r\n6"), "v 6.0", NEWER},
        {"a body in several parts", inParts, "v 5.7", NEWER},
        {"chunked transfer", chunkedEncoding, "v 5.8", NEWER},
        {"not found, with a number", Body("9.9", 404), "", FAILED},
        {"server error, with a number", Body("9.9", 500), "", FAILED},
        {"empty body", Body(""), "", FAILED},
        {"only white space", Body("  \n"), "", FAILED},
        {"no number", Body("<html>9.9</html>"), "", FAILED},
        {"not a number", Body("nan"), "", FAILED},
        {"1 MB with its length", bigWithLength, "", FAILED},
        {"1 MB without a length", bigStreamed, "", FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(c.reply);
        UpdateCheckTexts texts = CheckAgainst(server.Address());
        EXPECT_EQ(texts.ownVersion, "v 5.6");
        EXPECT_EQ(texts.latestVersion, c.latestVersion);
        EXPECT_EQ(texts.result, c.result);
        // The download link shows only for a newer version, and points at our server.
        EXPECT_EQ(texts.downloadUrl, c.result == NEWER ? server.Address() + "/bin/quorvane.exe" : "");
        // Exactly one request per check, so a retry would fail here.
        EXPECT_EQ(server.Requests(), 1);
    }
}

TEST(UpdateCheck, AsksForTheVersionTextAndBypassesCaches)
{
    LocalHttpServer server(Body("5.6"));
    // The trailing slash on the address must not double up: the request line still has to start
    // with a single-slash path.
    CheckAgainst(server.Address() + "/");
    std::string request = server.LastRequest();
    // rfind from position 0 can only match at the very start, so this checks that the request line
    // comes first.
    EXPECT_EQ(request.rfind("GET /update/quorvane.txt HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: update_check_test\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept: */*\r\n"), std::string::npos) << request;
}

TEST(UpdateCheck, ARedirectIsNotFollowed)
{
    LocalHttpServer elsewhere(Body("9.9"));
    // A 302 whose Location points at a second server that would answer 9.9. The check must fail
    // and that server must see no request.
    LocalHttpServer::Reply redirect = Body("", 302);
    redirect.extraHeaders = "Location: " + elsewhere.Address() + "/update/quorvane.txt\r\n";
    LocalHttpServer server(redirect);
    EXPECT_EQ(CheckAgainst(server.Address()).result, FAILED);
    EXPECT_EQ(elsewhere.Requests(), 0);
}

TEST(UpdateCheck, NoServerIsAFailure)
{
    // RefusedPort gives a port with no listener at the time of the call, so the connection attempt
    // fails.
    EXPECT_EQ(CheckAgainst("http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort())).result, FAILED);
    // An address that is not a bare server address is never asked.
    LocalHttpServer server(Body("9.9"));
    for (std::string bad : {server.Address() + "/elsewhere", "ftp://127.0.0.1:" + std::to_string(server.Port()),
                            "http://user@127.0.0.1:" + std::to_string(server.Port()), std::string("127.0.0.1")}) {
        EXPECT_EQ(CheckAgainst(bad).result, FAILED) << bad;
    }
    EXPECT_EQ(server.Requests(), 0);
}

TEST(UpdateCheck, ASilentServerFailsWithinTheTimeLimit)
{
    // A silent reply accepts the connection and sends nothing, so only the total timeout ends the
    // wait.
    LocalHttpServer::Reply silent;
    silent.silent = true;
    LocalHttpServer server(silent);
    HttpLimits limits = UPDATE_LIMITS;
    // A 1000 ms limit keeps the test short. The 900 ms lower bound shows that the failure came
    // from the timer and not from an early error.
    limits.totalTimeoutMs = 1000;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckAgainst(server.Address(), limits).result, FAILED);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    // Generous: only a request without a limit would still be waiting.
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(UpdateCheck, TheBodyCapIsExact)
{
    HttpLimits limits = UPDATE_LIMITS;
    limits.maxBodyBytes = 2000;
    // Both framings are tried at the cap and one byte over. 2000 bytes succeed with the whole body
    // and 2001 fail with an empty one, whether the length is announced or the body comes in
    // 700-byte pieces (700, 700, 600 for the exact case).
    for (bool sendLength : {true, false}) {
        for (size_t size : {size_t{2000}, size_t{2001}}) {
            // "5.7" plus size-3 newlines makes the body exactly size bytes long.
            LocalHttpServer::Reply reply = Body("5.7" + std::string(size - 3, '\n'));
            reply.sendLength = sendLength;
            reply.chunk = 700;
            LocalHttpServer server(reply);
            HttpResponse response = HttpGet(server.Address() + "/x", limits);
            EXPECT_EQ(response.Succeeded(), size == 2000) << size << (sendLength ? " with length" : "");
            EXPECT_EQ(response.body.size(), size == 2000 ? size : 0u);
        }
    }
}

// A TLS server of the test's own (openssl's s_server on 127.0.0.1) whose certificate no
// authority has signed.
class SelfSignedServer {
public:
    explicit SelfSignedServer(const TempDir& dir)
    {
        std::string cert = dir.File("cert.pem"), key = dir.File("key.pem");
        std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                           "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        m_port = LocalHttpServer::RefusedPort();
        std::string accept = "127.0.0.1:" + std::to_string(m_port);
        // The child points its standard streams at /dev/null and replaces itself with s_server.
        // _exit(127) runs only if exec fails, and skips the atexit handlers it shares with the
        // test process.
        m_pid = fork();
        if (m_pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
                   key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Polls up to 200 times at 25 ms, about 5 s, because the child may not yet accept
        // connections when fork returns.
        for (int i = 0; i < 200 && !Listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // SIGTERM and then waitpid, so neither the server process nor a zombie outlives the test.
    ~SelfSignedServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Probes by opening and closing a TCP connection to the port; without a child it answers false
    // without trying.
    bool Listening() const
    {
        if (m_pid <= 0)
            return false;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_port));
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return up;
    }
    int Port() const { return m_port; }

private:
    int m_port = 0;
    pid_t m_pid = -1;
};

TEST(UpdateCheck, AServerWithoutATrustedCertificateIsRefused)
{
    TempDir dir;
    SelfSignedServer server(dir);
    ASSERT_TRUE(server.Listening()) << "openssl is needed to serve TLS here";
    std::string address = "https://127.0.0.1:" + std::to_string(server.Port());
    HttpResponse response = HttpGet(address + "/update/quorvane.txt", UPDATE_LIMITS);
    // The TLS handshake must fail, leaving the response incomplete with an error that mentions the
    // certificate. The full check then reports the connect failure.
    EXPECT_FALSE(response.completed);
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
    EXPECT_EQ(CheckAgainst(address).result, FAILED);
}

// Builds a German locale (decimal comma) into a folder of the test's own.
bool UseCommaLocale(const TempDir& dir)
{
    // dir.Path() is joined directly with the locale name. Setting LOCPATH to the folder below lets
    // setlocale find the built locale without a system install.
    std::string command = "localedef -i de_DE -f UTF-8 '" + dir.Path() + "de_DE.UTF-8' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // localedef warns (exit 1) about some Debian locale sources yet writes the locale.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return false;
    setenv("LOCPATH", dir.Path().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(UpdateCheck, TheVersionIsReadTheSameUnderACommaLocale)
{
    TempDir dir;
    ASSERT_TRUE(UseCommaLocale(dir)) << "localedef and the de_DE locale source (package locales) are needed";
    // The locale is in force: the C library itself now stops at the '.'.
    EXPECT_EQ(std::strtod("5.7", nullptr), 5.0);
    // printf likewise writes 5,7, so the C library both reads and prints by the locale here. The
    // check below must still read "5.7" as 5.7 and print "v 5.7".
    char printed[16];
    std::snprintf(printed, sizeof printed, "%0.1f", 5.7);
    EXPECT_STREQ(printed, "5,7");

    LocalHttpServer server(Body("5.7"));
    UpdateCheckTexts texts = CheckAgainst(server.Address());
    // The C locale is restored and LOCPATH dropped right after the check, so later tests in the
    // same process read numbers with a dot again.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(texts.ownVersion, "v 5.6");
    EXPECT_EQ(texts.latestVersion, "v 5.7");
    EXPECT_EQ(texts.result, NEWER);
}

TEST(VersionText, ReadByTheRulesOfAtof)
{
    struct Case {
        const char* text;
        bool number;
        float value;
    } cases[] = {
        {"5.6", true, 5.6f},        {"+5.7", true, 5.7f},   {"-1", true, -1.0f},  {"\v\f 5.7x", true, 5.7f},
        {"5.", true, 5.0f},         {".5", true, 0.5f},     {"1e1", true, 10.0f}, {"5,7", true, 5.0f},
        {"0x1.8p1", true, 3.0f},    {"0x", true, 0.0f},     {"007", true, 7.0f},  {"5.6.1", true, 5.6f},
        {"", false, 0},             {"abc", false, 0},      {"-", false, 0},      {".", false, 0},
        {"+-5", false, 0},          {"inf", false, 0},      {"nan", false, 0},    {"1e39", false, 0},
        {"\xEF\xBB\xBF" "5.6", false, 0},
    };
    for (const auto& c : cases) {
        // -99 makes an accepted case that never writes value visible.
        float value = -99;
        EXPECT_EQ(ParseVersionText(c.text, value), c.number) << '"' << c.text << '"';
        if (c.number) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
            // The C library's own atof in the "C" locale agrees.
            EXPECT_EQ(value, static_cast<float>(std::atof(c.text))) << '"' << c.text << '"';
        }
    }
}

TEST(VersionText, PrintedLikePrintfInTheCLocale)
{
    // Values near rounding edges, such as 5.65, 5.649 and 9.95, and a small negative value must
    // print exactly as snprintf does in the C locale.
    for (float v : {5.6f, 5.61f, 5.65f, 5.649f, 0.0f, 9.95f, 10.0f, 123.45f, -0.04f}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "v %0.1f", static_cast<double>(v));
        EXPECT_EQ(FormatVersion(v), expected) << v;
    }
}

TEST(VersionText, TheOwnVersionAndItsTextAgree)
{
    float parsed = 0;
    // The product's version text must parse to exactly PRODUCT_VERSION, and the next float above
    // it already counts as newer. An equal value means latest; any larger one means newer.
    ASSERT_TRUE(ParseVersionText(PRODUCT_VERSION_TEXT, parsed));
    EXPECT_EQ(parsed, PRODUCT_VERSION);
    EXPECT_EQ(DescribeUpdateCheck(1, PRODUCT_VERSION).result, LATEST);
    EXPECT_EQ(DescribeUpdateCheck(1, std::nextafter(PRODUCT_VERSION, 6.0f)).result, NEWER);
}

} // namespace
