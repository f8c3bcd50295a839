// The mail sender: its configuration, and mail sent to an SMTP sink that the tests start on
// 127.0.0.1 (plain, and STARTTLS with a certificate made by the test).
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "core/zvCom.h"
#include "core/zvUtils.h"
#include "platform/os/ChildProcess.h"

namespace {

// A missing file gives a marker instead of an empty string. Tests can then tell a step that never
// happened, such as authentication, from one that left an empty value, such as a mail without a
// Sender.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return "<missing>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Works on its own copy and drops each carriage return, so a body compares equal whether its lines
// end in CRLF or LF.
std::string NoCR(std::string s) {
    std::erase(s, '\r');
    return s;
}

// Runs a program to its end; its exit code, or -1 when it cannot start.
int Run(const AnsiString& commandLine) {
    PROCESS_INFORMATION pi;
    if (!CreateProcess("", commandLine, false, 0, nullptr, "", STARTUPINFO(), pi)) return -1;
    // The wait ends after 60 seconds, so a program that hangs cannot block the test run.
    WaitForSingleObject(pi.hProcess, 60000);
    // Starts as a failure: if the exit code cannot be read, the caller still sees a value other
    // than 0.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, code);
    CloseHandle(pi.hProcess);
    return int(code);
}

// The sink process and its output folder. Implicit TLS listens on port 465 of a loopback
// address of its own (127.x.y.z), so that parallel runs do not meet.
enum TSinkMode { smPlain, smStartTls, smImplicitTls };

class TSmtpSink {
public:
    explicit TSmtpSink(bool tls) : TSmtpSink(tls ? smStartTls : smPlain) {}
    explicit TSmtpSink(TSinkMode mode) {
        std::random_device rd;
        // The second and the last octet run from 1 to 254: a remainder of 0 gives 1, a remainder
        // of 253 gives 254. Port 465 is fixed, so the address is what has to differ between
        // parallel runs. The other modes can share one address because the port is reported back
        // through a file.
        host_ = mode == smImplicitTls
                    ? "127." + std::to_string(1 + rd() % 254) + "." + std::to_string(rd() % 256) +
                          "." + std::to_string(1 + rd() % 254)
                    : "127.0.0.1";
        AnsiString line =
            "/usr/bin/python3 " ZV_TEST_SMTPSINK " " + dir_.File("port") + " " + dir_.File("out");
        if (mode != smPlain) {
            // The certificate names host_ as an IP address because the sender connects by address.
            // It is made after host_ is chosen and before the sink starts, since the sink gets
            // both files on its command line.
            const int rc = Run(
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                "-subj /CN=localhost -addext subjectAltName=IP:" +
                host_ + ",DNS:localhost -keyout " + dir_.File("key.pem") + " -out " +
                dir_.File("cert.pem"));
            if (rc != 0) {
                ADD_FAILURE() << "openssl could not make the test certificate (package openssl)";
                // Leaving early keeps port_ at 0, so Ready answers false and the test stops at its
                // ASSERT. No process was started, so the destructor has nothing to end.
                return;
            }
            line += " " + dir_.File("cert.pem") + " " + dir_.File("key.pem");
            if (mode == smImplicitTls) line += " " + host_ + " 465";
        }
        // The folder has to exist before the sink starts writing its sessions there.
        std::filesystem::create_directories(dir_.Path() / "out");
        if (!CreateProcess("", line, false, 0, nullptr, "", STARTUPINFO(), pi_)) {
            ADD_FAILURE() << "/usr/bin/python3 does not start: the SMTP sink is missing";
            return;
        }
        // The sink reports its port through a file. While that is absent or still empty, port_
        // stays 0 and the loop tries again, at most 1000 times with 10 ms between them, which is
        // about 10 seconds.
        for (int i = 0; i < 1000 && port_ == 0; ++i) {
            std::ifstream(dir_.File("port")) >> port_;
            if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port_ == 0) ADD_FAILURE() << "the SMTP sink did not start listening on " << host_;
    }
    // The process is ended in the destructor's body and dir_ is destroyed after it, so the folder
    // is still there for as long as the sink may be writing to it.
    ~TSmtpSink() {
        if (pi_.hProcess) {
            TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hProcess);
        }
    }
    bool Ready() const { return port_ != 0; }
    AnsiString Address() const { return host_ + ":" + std::to_string(port_); }
    AnsiString CertFile() const { return dir_.File("cert.pem"); }
    // Sessions are numbered from 1 in the order of the connections. Each successful Send makes its
    // own, so the second Send of a test is read from session 2.
    std::filesystem::path Session(int n) const {
        return dir_.Path() / "out" / ("session-" + std::to_string(n));
    }
    std::string Get(int session, const std::string& name) const {
        return ReadAll(Session(session) / name);
    }

private:
    TTempDir dir_;
    PROCESS_INFORMATION pi_;
    AnsiString host_;
    int port_ = 0;
};

// An empty Variant as the attachments means a mail without any; Null means the same.
const Variant kNone;

TEST(ZvComMailConfig, TextSetsFieldsAndLocks) {
    // The first item without '=' is the server with its port; the others are name=value pairs. The
    // quoted item shows that blanks around the name and the value are dropped even inside quotes.
    TCDOSender s(
        "smtp.example.org:2525, sendusername=ivan, smtpconnectiontimeout=10, stray, \" msg_from = "
        "a@b \"");
    EXPECT_EQ(VarToStr(s.GetProp(u"smtpserver")), "smtp.example.org");
    // Names are found without regard to case; the other expectations use the lower-case spelling.
    EXPECT_EQ(VarToStr(s.GetProp(u"SMTPServerPort")), "2525");
    EXPECT_TRUE(s.GetProp(u"smtpusessl").AsBoolean()) << "a port other than 25";
    EXPECT_EQ(s.GetProp(u"sendusing").AsInteger(), 2);
    EXPECT_EQ(VarToStr(s.GetProp(u"sendusername")), "ivan");
    EXPECT_EQ(VarToStr(s.GetProp(u"smtpconnectiontimeout")), "10");
    EXPECT_TRUE(VarIsEmpty(s.GetProp(u"stray"))) << "items without '=' after the first are ignored";
    EXPECT_EQ(VarToStr(s.GetProp(u"msg_from")), "a@b");
    EXPECT_TRUE(s.Locked());

    // While the object is locked, such an assignment is ignored without an exception, so a caller
    // notices it only by reading the value back.
    s.SetProp(u"smtpserver", Variant("other"));
    EXPECT_EQ(VarToStr(s.GetProp(u"smtpserver")), "smtp.example.org") << "locked";
    s.SetProp(u"msg_sender", Variant("me@x"));
    EXPECT_EQ(VarToStr(s.GetProp(u"msg_sender")), "me@x") << "the sender's own names while locked";
    // The lock itself can be changed while it is set, otherwise nothing could ever open it again.
    s.SetProp(u"lock", Variant("нет"_a));
    EXPECT_FALSE(s.Locked()) << "a value that is no Boolean clears the lock";
    s.SetProp(u"smtpserver", Variant("other"));
    EXPECT_EQ(VarToStr(s.GetProp(u"smtpserver")), "other");
    s.SetProp(u"lock", Variant(true));
    EXPECT_TRUE(s.Locked());

    struct Case {
        const char* name;
        AnsiString config;
        bool locked;
        const char* server;
        bool ssl;
    };
    // Any text locks the sender, an empty one leaves it open. In the last row the first item
    // already has '=', so the later server item counts as stray, and its port 26 does not switch
    // TLS on.
    const Case cases[] = {
        {"empty text", "", false, "", false},
        {"port 25", "mail.local:25", true, "mail.local", false},
        {"no port", "mail.local", true, "mail.local", false},
        {"first item with '='", "smtpserver=x.y, mail.local:26", true, "x.y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCDOSender t(c.config);
        EXPECT_EQ(t.Locked(), c.locked);
        EXPECT_EQ(VarToStr(t.GetProp(u"smtpserver")), c.server);
        // Checks whether the field is set at all: without a port that calls for TLS it stays
        // Empty, it is not false.
        EXPECT_EQ(!VarIsEmpty(t.GetProp(u"smtpusessl")), c.ssl);
    }
}

TEST(ZvComMailConfig, PasswordsSwitchAuthenticationOnAndNeverReadBack) {
    TCDOSender s;
    EXPECT_TRUE(VarIsEmpty(s.GetProp(u"sendpassword")));
    // Setting the password also sets smtpauthenticate. Reading gives eight asterisks for these six
    // letters, so the mask does not show the length.
    s.SetProp(u"sendpassword", Variant("secret"));
    EXPECT_EQ(s.GetProp(u"smtpauthenticate").AsInteger(), 1);
    EXPECT_EQ(VarToStr(s.GetProp(u"sendpassword")), "********");
    TCDOSender e;
    // The encoded form fills the same field as sendpassword: after this one assignment both names
    // read back as the mask.
    e.SetProp(u"s_password", Variant(StrEncode("секрет"_a)));
    EXPECT_EQ(e.GetProp(u"smtpauthenticate").AsInteger(), 1);
    EXPECT_EQ(VarToStr(e.GetProp(u"sendpassword")), "********");
    EXPECT_EQ(VarToStr(e.GetProp(u"s_password")), "********");
    ComPtr<ISysMailSender> itf(new TCDOSender("a:25"));
    EXPECT_EQ(QueryTo<ISysMailSender>(itf).Get(), itf.Get());
    EXPECT_EQ(VarToStr(itf->GetProp(u"smtpserver")), "a");
}

// A sender for the sink, unlocked, with TLS as the test says.
void Configure(TCDOSender& s, const TSmtpSink& sink, bool ssl) {
    // Init locks the sender because its text is not empty, so the lock has to be opened before the
    // fields below are set. The setting of smtpusessl comes after Init, since Init chooses a value
    // of its own from the port.
    s.Init(sink.Address());
    s.SetProp(u"lock", Variant(false));
    s.SetProp(u"smtpusessl", Variant(ssl));
    s.SetProp(u"msg_from", Variant("Бухгалтерия <from@example.org>"_a));
}

TEST(ZvComMailSend, PlainMailWithHeadersBodyAndAttachments) {
    TSmtpSink sink(false);
    ASSERT_TRUE(sink.Ready());
    TTempDir files;
    std::string binary;
    // All 256 byte values, among them NUL, CR and LF, so that any conversion of text or line ends
    // on the way would show up in the comparison.
    for (int i = 0; i < 256; ++i) binary += char(i);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before Send reads it.
    std::ofstream(files.File("data.bin"), std::ios::binary) << binary;
    std::ofstream(files.File("note.txt"), std::ios::binary) << "note";

    TCDOSender s;
    Configure(s, sink, false);
    s.Send(WideOf("Иван <ivan@example.org>, petr@example.org"_a), WideOf("Отчёт за май"_a),
           WideOf("Строка 1\r\nСтрока 2"_a),
           VarArrayOf({AnsiString(files.File("data.bin")), AnsiString(files.File("note.txt"))}));
    const std::string m = "msg-1/";
    EXPECT_EQ(sink.Get(1, "tls"), "<missing>");
    EXPECT_EQ(sink.Get(1, "auth_user"), "<missing>");
    // The envelope carries bare addresses in angle brackets, one per recipient, while the To and
    // From headers keep the names as they were given.
    EXPECT_EQ(sink.Get(1, m + "mail_from"), "<from@example.org>");
    EXPECT_EQ(sink.Get(1, m + "rcpt"), "<ivan@example.org>\n<petr@example.org>");
    EXPECT_EQ(sink.Get(1, m + "to"), "Иван <ivan@example.org>, petr@example.org");
    EXPECT_EQ(sink.Get(1, m + "from"), "Бухгалтерия <from@example.org>");
    EXPECT_EQ(sink.Get(1, m + "sender"), "");
    EXPECT_EQ(sink.Get(1, m + "subject"), "Отчёт за май");
    EXPECT_EQ(NoCR(sink.Get(1, m + "body")), "Строка 1\nСтрока 2");
    EXPECT_EQ(sink.Get(1, m + "att-1.name"), "data.bin");
    EXPECT_EQ(sink.Get(1, m + "att-1.data"), binary);
    EXPECT_EQ(sink.Get(1, m + "att-2.name"), "note.txt");
    EXPECT_EQ(sink.Get(1, m + "att-2.data"), "note");

    // The sender goes as Sender and as the envelope's from; Null and one name as attachments.
    s.SetProp(u"msg_sender", Variant("robot@example.org"));
    s.Send(u"a@example.org", u"s", u"b", Null);
    EXPECT_EQ(sink.Get(2, m + "mail_from"), "<robot@example.org>");
    EXPECT_EQ(sink.Get(2, m + "sender"), "robot@example.org");
    EXPECT_EQ(sink.Get(2, m + "att-1.name"), "<missing>");
    s.Send(u"a@example.org", u"s", u"b", Variant(AnsiString(files.File("note.txt"))));
    EXPECT_EQ(sink.Get(3, m + "att-1.name"), "note.txt");
    EXPECT_EQ(sink.Get(3, m + "att-2.name"), "<missing>");
}

TEST(ZvComMailSend, StartTlsCarriesThePassword) {
    TSmtpSink sink(true);
    ASSERT_TRUE(sink.Ready());
    // The sink's certificate is signed by itself, so the sender has to be given it as the CA file.
    // Without tls_cafile the delivery is refused, as PasswordIsNeverSentWithoutTls shows.
    TCDOSender s(sink.Address() + ", sendusername=ivan, tls_cafile=" + sink.CertFile());
    EXPECT_TRUE(s.GetProp(u"smtpusessl").AsBoolean());
    s.SetProp(u"lock", Variant(false));
    // The password is not ASCII and is set in its encoded form; the sink must receive it decoded,
    // as the same UTF-8 text.
    s.SetProp(u"s_password", Variant(StrEncode("секрет"_a)));
    s.SetProp(u"msg_from", Variant("from@example.org"));
    s.Send(u"to@example.org", u"Тема", u"Текст", kNone);
    EXPECT_EQ(sink.Get(1, "tls"), "1");
    // Tells that the login itself came after the switch to TLS, not merely that the session used
    // TLS at some point.
    EXPECT_EQ(sink.Get(1, "auth_tls"), "1");
    EXPECT_EQ(sink.Get(1, "auth_user"), "ivan");
    EXPECT_EQ(sink.Get(1, "auth_password"), "секрет");
    EXPECT_EQ(sink.Get(1, "msg-1/subject"), "Тема");
    EXPECT_EQ(NoCR(sink.Get(1, "msg-1/body")), "Текст");
}

TEST(ZvComMailSend, Port465IsTlsFromTheStart) {
    TSmtpSink sink(smImplicitTls);
    ASSERT_TRUE(sink.Ready());
    // Everything needed comes in the text, so Send is used here on a sender that is still locked.
    TCDOSender s(sink.Address() +
                 ", sendusername=ivan, sendpassword=pw, msg_from=from@example.org, tls_cafile=" +
                 sink.CertFile());
    s.Send(u"to@example.org", u"s", u"b", kNone);
    EXPECT_EQ(sink.Get(1, "tls"), "1");
    // With TLS from the first byte there is nothing to upgrade, so the command must not appear in
    // the dialogue.
    EXPECT_EQ(sink.Get(1, "commands").find("STARTTLS"), std::string::npos);
    EXPECT_EQ(sink.Get(1, "auth_tls"), "1");
    EXPECT_EQ(sink.Get(1, "auth_password"), "pw");
    EXPECT_EQ(sink.Get(1, "msg-1/rcpt"), "<to@example.org>");
}

TEST(ZvComMailSend, PasswordIsNeverSentWithoutTls) {
    struct Case {
        const char* name;
        bool sinkTls;
        bool trustCert;
        const char* error;  // part of the message
    };
    // Both rows switch smtpusessl off and set a password. The first server has no STARTTLS to
    // offer. The second has it, but no tls_cafile is configured, so its certificate cannot be
    // verified. Each must end in an error before the login.
    const Case cases[] = {
        {"server without STARTTLS, TLS switched off", false, false, "offers no TLS"},
        {"server whose certificate is not trusted", true, false, "was not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpSink sink(c.sinkTls);
        ASSERT_TRUE(sink.Ready());
        TCDOSender s;
        Configure(s, sink, false);
        s.SetProp(u"sendusername", Variant("ivan"));
        s.SetProp(u"sendpassword", Variant("topsecret"));
        try {
            s.Send(u"to@example.org", u"s", u"b", kNone);
            ADD_FAILURE() << "sent";
        } catch (const EOleException& e) {
            EXPECT_NE(e.Message().find(c.error), AnsiString::npos) << e.Message();
            EXPECT_EQ(e.Message().find("topsecret"), AnsiString::npos);
        }
        // Searching backwards from position 0 tests for a prefix: the dialogue begins with EHLO.
        // This rules out that the checks below pass only because no connection was made.
        EXPECT_EQ(sink.Get(1, "commands").rfind("EHLO", 0), 0u) << "the client reached the server";
        EXPECT_EQ(sink.Get(1, "auth_user"), "<missing>");
        EXPECT_EQ(sink.Get(1, "commands").find("AUTH"), std::string::npos);
        EXPECT_EQ(sink.Get(1, "msg-1/raw.eml"), "<missing>");
    }
}

TEST(ZvComMailSend, BadInputIsRefusedBeforeAnythingIsSent) {
    // One sink serves all rows, because none of them may open a session.
    TSmtpSink sink(false);
    ASSERT_TRUE(sink.Ready());
    struct Case {
        const char* name;
        WideString to, subject;
        Variant attachments;
        const char* error;
    };
    // In the first two rows the text after the line break would become a header or an SMTP command
    // of its own. The third holds only a separator and blanks, and the last names a file that does
    // not exist, whose path must appear in the message.
    const Case cases[] = {
        {"line break in the subject", u"a@example.org", u"x\r\nBcc: victim@example.org", kNone,
         "Line break"},
        {"line break in the recipient", u"a@example.org\r\nRCPT TO:<b@example.org>", u"x", kNone,
         "Line break"},
        {"no recipient", u" , ", u"x", kNone, "no recipient"},
        {"missing attachment", u"a@example.org", u"x", Variant("/nonexistent/file.bin"),
         "/nonexistent/file.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCDOSender s;
        Configure(s, sink, false);
        try {
            s.Send(c.to, c.subject, u"b", c.attachments);
            ADD_FAILURE() << "sent";
        } catch (const EOleException& e) {
            EXPECT_NE(e.Message().find(c.error), AnsiString::npos) << e.Message();
        }
    }
    TCDOSender noFrom;
    Configure(noFrom, sink, false);
    noFrom.SetProp(u"msg_from", Variant(""));
    EXPECT_THROW(noFrom.Send(u"a@example.org", u"x", u"b", kNone), EOleException);
    // Sessions count from 1, so the absence of the first covers all five attempts above at once.
    EXPECT_FALSE(std::filesystem::exists(sink.Session(1))) << "nothing reached the server";
}

}  // namespace

// Recipients are separated by commas or semicolons, with blanks around them or not; empty
// items are skipped, and a named recipient gives its address.
TEST(ZvComMailSend, EverySeparatorOfTheRecipients) {
    TSmtpSink sink(false);
    ASSERT_TRUE(sink.Ready());
    struct Case {
        const char16_t* to;
        const char* rcpt;
    } cases[] = {
        {u"a@x.org", "<a@x.org>"},
        {u"a@x.org,b@x.org", "<a@x.org>\n<b@x.org>"},
        {u"a@x.org;b@x.org", "<a@x.org>\n<b@x.org>"},
        {u"a@x.org , b@x.org ; c@x.org", "<a@x.org>\n<b@x.org>\n<c@x.org>"},
        {u";a@x.org,,b@x.org;", "<a@x.org>\n<b@x.org>"},
        {u"A <a@x.org>;B <b@x.org>, c@x.org", "<a@x.org>\n<b@x.org>\n<c@x.org>"},
    };
    // The same sender is used for every row, so nothing of the previous recipients may remain in
    // the next mail.
    TCDOSender s;
    Configure(s, sink, false);
    Integer session = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rcpt);
        s.Send(c.to, u"s", u"b", kNone);
        // The counter goes up before it is used: the first row reads session 1, the sixth session
        // 6. Leading, doubled and trailing separators add no recipient, so the row with four
        // separators still gives two.
        EXPECT_EQ(sink.Get(++session, "msg-1/rcpt"), c.rcpt);
    }
    // Separators alone: no recipient, nothing sent.
    EXPECT_ANY_THROW(s.Send(u" ; , ", u"s", u"b", kNone));
}
