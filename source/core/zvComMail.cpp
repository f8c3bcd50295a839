// zvCom: the mail sender. The configuration keeps the field names of the platform's mail
// objects; sending goes over SMTP through libcurl, the message built as MIME by curl.
//
// Connection: "smtps://" (implicit TLS) for port 465, else "smtp://" with STARTTLS required
// when smtpusessl is set or a password is to be sent: a password never crosses without TLS.
// Certificates are verified (tls_cafile, else the system's store).
#include <curl/curl.h>

#include <ctime>
#include <mutex>

#include "core/zvCom.h"
#include "core/zvConst.h"
#include "core/zvUtils.h"
#include "platform/classes/Strings.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"

namespace {

constexpr const char kMasked[] = "********";

// Expects a name already in lower case. Both spellings count, because SetProp stores the
// s_password text under its own name besides the decoded copy in sendpassword.
bool IsPasswordField(const AnsiString& lowerName) {
    return lowerName == "sendpassword" || lowerName == "s_password";
}

[[noreturn]] void MailError(const AnsiString& text) {
    throw EOleException(text, E_FAIL, "CDO.Message");
}

// Header values and addresses carry no line breaks: a CR or LF would start a header or an
// SMTP command of the caller's choosing.
AnsiString NoBreaks(const AnsiString& value, const char* what) {
    // Text without breaks comes back unchanged, so Send also calls this purely as a check and
    // drops the result.
    if (value.find_first_of("\r\n") != AnsiString::npos)
        MailError(AnsiString("Line break in the mail ") + what);
    return value;
}

// Standard padded Base64. A lone "M" (77) is shifted to the top byte, giving sextets 19 and 16,
// hence "TQ==".
std::string Base64(const std::string& in) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign over the bits of its neighbours.
        unsigned v =
            (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += k[v >> 18 & 63], out += k[v >> 12 & 63], out += k[v >> 6 & 63], out += k[v & 63];
    }
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += k[v >> 18 & 63], out += k[v >> 12 & 63], out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += k[v >> 18 & 63], out += k[v >> 12 & 63], out += k[v >> 6 & 63], out += '=';
    }
    return out;
}

// A header text in UTF-8, as an encoded word when it is not plain ASCII.
std::string HeaderText(const AnsiString& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return "=?UTF-8?B?" + Base64(Utf8Of(text)) + "?=";
    return text;
}

// The address of "Name <addr>" or of a bare address.
AnsiString AddressOf(const AnsiString& text) {
    // The last brackets are taken, so a "<" inside the display name does no harm. For "N <x>" open
    // is 2 and close is 4, which leaves "x".
    size_t open = text.rfind('<');
    size_t close = text.rfind('>');
    if (open != AnsiString::npos && close != AnsiString::npos && close > open)
        return Trim(text.substr(open + 1, close - open - 1));
    return Trim(text);
}

// Splits at commas and semicolons and drops pieces that are blank after trimming, so "a; b;" gives
// two entries and ";" gives none. Send treats an empty result as an error.
std::vector<AnsiString> Recipients(const AnsiString& to) {
    std::vector<AnsiString> out;
    size_t start = 0;
    for (;;) {
        size_t sep = to.find_first_of(",;", start);
        AnsiString item =
            AddressOf(to.substr(start, sep == AnsiString::npos ? AnsiString::npos : sep - start));
        if (!item.empty()) out.push_back(item);
        if (sep == AnsiString::npos) break;
        start = sep + 1;
    }
    return out;
}

std::string RfcDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The time is broken down in UTC, which is what makes the fixed +0000 in the format true.
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// The libcurl handles of one transfer, freed in every case.
struct TCurlTransfer {
    CURL* curl = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* recipients = nullptr;
    // Send can leave by an exception at any step, so each handle may still be null here. The MIME
    // tree goes before the easy handle it was made from, and the lists live until the transfer is
    // over because curl keeps pointers to them, not copies.
    ~TCurlTransfer() {
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (recipients) curl_slist_free_all(recipients);
        if (curl) curl_easy_cleanup(curl);
    }
    void Header(const std::string& line) {
        // On failure the append returns null and leaves the old list intact. Assigning straight to
        // the member would lose that list and leak it, so the result is tested in a local first.
        curl_slist* l = curl_slist_append(headers, line.c_str());
        if (!l) throw EOutOfMemory();
        headers = l;
    }
    void Recipient(const std::string& address) {
        // The angle brackets are the form an SMTP envelope address takes; the To header is built
        // separately from the caller's full text.
        curl_slist* l = curl_slist_append(recipients, ("<" + address + ">").c_str());
        if (!l) throw EOutOfMemory();
        recipients = l;
    }
};

// Must run before the first easy handle is created; call_once keeps two threads that send their
// first mail together from initialising curl twice.
void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reads a flag leniently: an unset, Null or unconvertible value counts as false instead of
// stopping the mail.
bool IsTrue(const Variant& v) {
    try {
        return !VarIsEmpty(v) && !VarIsNull(v) && v.AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

TCDOSender::TCDOSender(const AnsiString& config) {
    Init(config);
}

bool TCDOSender::GetInterface(const TIID& iid, void** obj) {
    // Both ids yield the same ISysMailSender pointer, with one reference added that the caller
    // must release. Other interfaces are left to the base class.
    if (iid == IUnknown::IID() || iid == ISysMailSender::IID()) {
        ISysMailSender* p = this;
        p->AddRef();
        *obj = p;
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

// The lookup is exact, so the name must be in the lower case that SetProp stores. A missing field
// gives an empty Variant, which Send reads as "use the default".
Variant TCDOSender::Field(const AnsiString& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? Variant() : it->second;
}

void TCDOSender::SetField(const AnsiString& name, const Variant& value) {
    fields_[name] = value;
}

void TCDOSender::Init(const AnsiString& config) {
    sender_.clear();
    from_.clear();
    fields_.clear();
    // The lock has to be off before the items are read, because SetProp ignores ordinary fields
    // while it is on; Init may be running on a locked object.
    lock_ = false;
    // The one value Send accepts. It is set first so that an item of the configuration can still
    // replace it.
    SetField("sendusing", Variant(2));

    TStringList items;
    // For "mail:465,sendusername=u" the first item has no "=", so it sets smtpserver to "mail" and
    // smtpserverport to "465"; the second sets the user name.
    items.SetCommaText(config);
    for (Integer i = 0; i < items.Count(); ++i) {
        const AnsiString item = items.Strings(i);
        const size_t eq = item.find('=');
        if (eq != AnsiString::npos) {
            // Items go through SetProp, not SetField, so they get its lower-casing and side
            // effects. Their order therefore matters: a later item overwrites what an earlier one
            // implied.
            SetProp(WideOf(Trim(item.substr(0, eq))), Variant(Trim(item.substr(eq + 1))));
        } else if (i == 0) {
            // Only the first item may be a bare host; later items without "=" are ignored. Without
            // a colon the substr call takes the whole item.
            const size_t colon = item.find(':');
            SetProp(u"smtpserver", Variant(Trim(item.substr(0, colon))));
            if (colon != AnsiString::npos)
                SetProp(u"smtpserverport", Variant(Trim(item.substr(colon + 1))));
        }
    }
    // A non-empty configuration freezes the connection fields. This also overrides any "lock" item
    // within it, while an empty configuration leaves the fields open to SetProp.
    lock_ = !config.empty();
}

Variant TCDOSender::GetProp(const WideString& name) {
    const AnsiString n = AnsiLowerCase(AnsiOf(name));
    // These three live in members, not in fields_, so a lookup through Field would never find
    // them.
    if (n == "msg_sender") return Variant(sender_);
    if (n == "msg_from") return Variant(from_);
    if (n == "lock") return Variant(lock_);
    const Variant v = Field(n);
    // A password is kept for sending only: reading it back gives a mask.
    if (IsPasswordField(n) && !VarIsEmpty(v) && !VarToStr(v).empty()) return Variant(kMasked);
    return v;
}

void TCDOSender::SetProp(const WideString& name, const Variant& value) {
    const AnsiString n = AnsiLowerCase(AnsiOf(name));
    if (n == "msg_sender") {
        sender_ = VarToStr(value);
        return;
    }
    if (n == "msg_from") {
        from_ = VarToStr(value);
        return;
    }
    if (n == "lock") {
        lock_ = IsTrue(value);
        return;
    }
    // The names handled above stay writable under the lock, "lock" itself included. All other
    // writes are dropped silently, without an error.
    if (lock_) return;
    if (n == "sendpassword") {
        // Giving a password implies basic authentication, the mode 1 that Send needs before it
        // logs in.
        SetField("smtpauthenticate", Variant(1));
    } else if (n == "s_password") {
        // The recursive call stores the decoded text as sendpassword and so switches
        // authentication on too. The encoded text is then stored below under its own name.
        SetProp(u"sendpassword", Variant(StrDecode(VarToStr(value))));
    } else if (n == "smtpserverport") {
        // Any port but 25 asks for TLS. Port 465 is encrypted from the start whatever the flag
        // says, so it matters for ports such as 587. A smtpusessl value set after the port wins
        // over this one.
        if (Trim(VarToStr(value)) != "25") SetField("smtpusessl", Variant(true));
    }
    SetField(n, value);
}

// Everything that can be checked locally is checked before curl is touched. Each refusal is an
// EOleException raised by MailError, and a normal return means that the transfer succeeded.
void TCDOSender::Send(const WideString& to, const WideString& subject, const WideString& body,
                      const Variant& attachments) {
    const AnsiString server = Trim(VarToStr(Field("smtpserver")));
    if (Field("sendusing").AsInteger() != 2)
        MailError("Only sending through an SMTP port is available");
    if (server.empty()) MailError("The SMTP server is not configured");
    NoBreaks(server, "server");
    Integer port = 25;
    // An unset or blank port keeps 25; text that is no number is refused rather than replaced by
    // the default.
    if (const Variant p = Field("smtpserverport"); !VarIsEmpty(p) && !VarToStr(p).empty()) {
        try {
            port = p.AsInteger();
        } catch (const Exception&) {
            MailError("The SMTP port is not a number");
        }
        if (port < 1 || port > 65535) MailError("The SMTP port is out of range");
    }
    const Integer auth =
        VarIsEmpty(Field("smtpauthenticate")) ? 0 : Field("smtpauthenticate").AsInteger();
    if (auth != 0 && auth != 1) MailError("Only basic SMTP authentication is available");
    const AnsiString user = VarToStr(Field("sendusername"));
    const AnsiString password = VarToStr(Field("sendpassword"));
    // Mode 1 with neither user nor password is treated as no login, so it does not force TLS by
    // itself.
    const bool login = auth == 1 && (!user.empty() || !password.empty());
    const bool implicitTls = port == 465;
    const bool startTls = !implicitTls && (IsTrue(Field("smtpusessl")) || login);

    const AnsiString toText = NoBreaks(AnsiOf(to), "recipient");
    const AnsiString subjectText = NoBreaks(AnsiOf(subject), "subject");
    NoBreaks(sender_, "sender");
    NoBreaks(from_, "from address");
    // The envelope sender prefers Sender to From and is cut down to the bare address, since
    // display names belong only in the headers.
    const AnsiString envelopeFrom = AddressOf(!sender_.empty() ? sender_ : from_);
    if (envelopeFrom.empty()) MailError("The mail has neither a From nor a Sender address");
    const std::vector<AnsiString> rcpt = Recipients(toText);
    if (rcpt.empty()) MailError("The mail has no recipient");

    // Attachments are checked before anything is sent.
    std::vector<AnsiString> files;
    // Accepts an array of paths with any lower bound, or a single path. Empty and Null mean no
    // attachments.
    if (VarIsArray(attachments)) {
        for (Integer i = VarArrayLowBound(attachments, 1); i <= VarArrayHighBound(attachments, 1);
             ++i)
            files.push_back(VarToStr(VarArrayGet(attachments, {i})));
    } else if (!VarIsEmpty(attachments) && !VarIsNull(attachments)) {
        files.push_back(VarToStr(attachments));
    }
    for (const AnsiString& f : files)
        if (!FileExists(f)) MailError(Format(errNoFile.Str(), {f}));

    CurlGlobalInit();
    TCurlTransfer t;
    t.curl = curl_easy_init();
    if (!t.curl) MailError("The mail transport cannot start");
    CURL* c = t.curl;
    const std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + Utf8Of(server) +
                            ":" + std::to_string(port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for timeouts, which would disturb other threads of the
    // process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the transfer fail if the server offers no STARTTLS, where a weaker
    // setting would go on in plain text.
    if (startTls) curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const std::string caFile = Utf8Of(VarToStr(Field("tls_cafile")));
    if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    long timeout = 30;
    if (const Variant ct = Field("smtpconnectiontimeout"); !VarIsEmpty(ct)) {
        try {
            // Zero, negative and unreadable values all fall back to 30 seconds.
            timeout = ct.AsInteger() > 0 ? long(ct.AsInteger()) : 30L;
        } catch (const Exception&) {
        }
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    const std::string userUtf8 = Utf8Of(user), passUtf8 = Utf8Of(password);
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, userUtf8.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, passUtf8.c_str());
    }
    const std::string mailFrom = "<" + Utf8Of(envelopeFrom) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    for (const AnsiString& r : rcpt) t.Recipient(Utf8Of(r));
    // Passed once the list is complete, because the option takes the pointer to its head and the
    // list starts out null.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, t.recipients);

    t.Header("Date: " + RfcDate());
    t.Header("To: " + HeaderText(toText));
    // One of the two is sure to be filled here: with both blank, envelopeFrom would have been
    // empty and refused above.
    if (!from_.empty())
        t.Header("From: " + HeaderText(from_));
    else
        t.Header("From: " + HeaderText(sender_));
    if (!sender_.empty()) t.Header("Sender: " + HeaderText(sender_));
    t.Header("Subject: " + HeaderText(subjectText));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);

    t.mime = curl_mime_init(c);
    if (!t.mime) MailError("The mail transport cannot start");
    curl_mimepart* text = curl_mime_addpart(t.mime);
    const std::string bodyUtf8 = Utf8OfWide(body);
    // The explicit size keeps a body with embedded zero characters whole; curl copies the data.
    curl_mime_data(text, bodyUtf8.data(), bodyUtf8.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    // Quoted-printable turns UTF-8 text into short ASCII lines that any mail server passes on.
    curl_mime_encoder(text, "quoted-printable");
    for (const AnsiString& f : files) {
        curl_mimepart* part = curl_mime_addpart(t.mime);
        const std::string path = Utf8Of(f);
        // Catches a file that disappeared or became unreadable after the FileExists check. The
        // call also gives the part the file's base name.
        if (curl_mime_filedata(part, path.c_str()) != CURLE_OK)
            MailError(Format(errNoFile.Str(), {f}));
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, t.mime);

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return;
    // The buffer holds curl's specific message when there is one; if it stayed empty, the general
    // text for the code is used.
    AnsiString detail = errorText[0] ? AnsiString(errorText) : AnsiString(curl_easy_strerror(rc));
    if (rc == CURLE_USE_SSL_FAILED)
        MailError("The SMTP server " + server +
                  " offers no TLS; the mail is not sent without it (" + detail + ")");
    MailError("The mail to " + toText + " was not sent: " + detail);
}
