// The object persistence record (golden bytes written from its layout), the binders and the
// GlobalBind registry.
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/WinUtils.h"
#include "platform/com/ClassObjects.h"

using namespace stmtest;

namespace {

// All sixteen bytes differ, so a swapped or misplaced byte in the record cannot go unnoticed. In
// the record the first three fields are little-endian and the last eight bytes keep their written
// order.
constexpr TCLSID kNoteClsid = MakeGUID("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
// kNoteClsid in the record's byte order.
const std::string kNoteIdBytes = B({0x3D, 0x2C, 0x1B, 0x0A, 0x5F, 0x4E, 0x71, 0x60, 0x82, 0x93,
                                    0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9});
// The IID of IStream {0000000C-0000-0000-C000-000000000046} in the record's byte order.
const std::string kIStreamIdBytes = B({0x0C, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46});

// Four bytes, lowest first: 30 gives 1E 00 00 00 and -1 gives four times FF. The masks keep each
// value in the 0..255 that B expects.
std::string Int32(int32_t v) {
    return B({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
}

// A persistable object: Save writes its text; Load reads Want bytes (all that remain when
// negative) into Loaded.
class TNote : public TInterfacedObject, public IPersistStream {
public:
    ZV_CLASS(TNote, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TNote(std::string text = std::string(), int want = -1, bool knowsClass = true)
        : Text(std::move(text)), Want(want), KnowsClass(knowsClass) {}
    // One pointer serves all three ids because IPersistStream derives from IPersist and that from
    // IUnknown. The caller receives its own reference, hence the AddRef before the pointer is
    // handed out.
    bool GetInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == IPersist::IID() || iid == IPersistStream::IID()) {
            IPersistStream* p = this;
            p->AddRef();
            *obj = p;
            return true;
        }
        return TInterfacedObject::GetInterface(iid, obj);
    }
    HRESULT GetClassID(TCLSID* id) override {
        // The failure lets a test see what the writer puts in place of an id it cannot get.
        if (!KnowsClass) return E_FAIL;
        *id = kNoteClsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* stm) override {
        // A negative Want asks for 4096 bytes, more than the texts used here, so Load runs into
        // the end of the stream.
        std::string buf(Want < 0 ? 4096 : size_t(Want), '\0');
        ULONG got = 0;
        HRESULT hr = stm->Read(buf.data(), ULONG(buf.size()), &got);
        // Fewer bytes than asked for may arrive; cutting to the count keeps the buffer's zero
        // filling out of the comparison.
        Loaded = buf.substr(0, got);
        return hr;
    }
    HRESULT Save(IStream* stm, bool clearDirty) override {
        SavedClearDirty = clearDirty;
        ULONG w = 0;
        return stm->Write(Text.data(), ULONG(Text.size()), &w);
    }
    HRESULT GetSizeMax(UInt64* size) override {
        *size = Text.size();
        return S_OK;
    }
    std::string Text, Loaded;
    int Want;
    bool KnowsClass;
    // Starts as true, so a false seen after saving proves that Save ran and was passed false.
    bool SavedClearDirty = true;
};

// The stream allocates its own memory and frees it with the last release. Its position is left
// behind the written bytes, so a caller that wants to read must seek first.
ComPtr<IStream> MemStream(const std::string& bytes) {
    ComPtr<IStream> s;
    CreateStreamOnHGlobal(nullptr, true, s.Put());
    ULONG w = 0;
    s->Write(bytes.data(), ULONG(bytes.size()), &w);
    return s;
}

// Gives the content from the start wherever the stream stands, and Content puts the position back
// afterwards.
std::string IStreamBytes(IStream* s) {
    TAxStream a(s);
    return Content(a);
}

// An unassigned event: the reader then turns to the GlobalBind registry.
const TObjBindEvent kNoBinder;

// ---- writing

TEST(OleSaveToStm, IStreamRecordOfTenBytesIsGolden) {
    struct Case {
        const char* name;
        TStmOptions options;
        std::string expected;
    };
    // The leading size counts what follows it: 16 for the id, 4 for the length field and 10 of
    // data make 30, and without the id 14. The inner length is written under every option set.
    const std::string data = "0123456789";
    const Case cases[] = {
        {"size and id", {soSize, soID}, Int32(30) + kIStreamIdBytes + Int32(10) + data},
        {"size", {soSize}, Int32(14) + Int32(10) + data},
        {"id", {soID}, kIStreamIdBytes + Int32(10) + data},
        {"bare", {}, Int32(10) + data},
        {"as-stream only changes reading", {soSize, soAsStream}, Int32(14) + Int32(10) + data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IStream> source = MemStream(data);
        IStreamSeek(source.Get(), 3, STREAM_SEEK_SET);  // written from its start all the same
        TBytes out;
        EXPECT_TRUE(OleSaveToStm(source.Get(), &out, c.options));
        EXPECT_EQ(Content(out), c.expected);
        EXPECT_EQ(out.Position(), out.Size());
    }
}

TEST(OleSaveToStm, PersistStreamRecordIsGolden) {
    struct Case {
        const char* name;
        TStmOptions options;
        bool knowsClass;
        std::string expected;
    };
    const std::string zeros(16, '\0');
    // Unlike the IStream record, this one has no length field before the body, so only the leading
    // size can tell where the body ends: 16 + 5 with the id, 5 without.
    const Case cases[] = {
        {"size and id", {soSize, soID}, true, Int32(16 + 5) + kNoteIdBytes + "hello"},
        {"class unknown: zeros", {soSize, soID}, false, Int32(16 + 5) + zeros + "hello"},
        {"size", {soSize}, true, Int32(5) + "hello"},
        {"id", {soID}, true, kNoteIdBytes + "hello"},
        {"bare", {}, true, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw pointer stays usable for the check after saving because obj holds a reference to
        // the note.
        auto* note = new TNote("hello", -1, c.knowsClass);
        ComPtr<IUnknown> obj(static_cast<IPersistStream*>(note));
        // A record behind other bytes: Size counts from its own field, not from the stream start.
        TBytes out("ab");
        out.SetPosition(2);
        EXPECT_TRUE(OleSaveToStm(obj.Get(), &out, c.options));
        EXPECT_EQ(Content(out), "ab" + c.expected);
        EXPECT_EQ(out.Position(), out.Size());
        EXPECT_FALSE(note->SavedClearDirty);
    }
}

TEST(OleSaveToStm, NilAndObjectsWithoutAFormWriteNothing) {
    TBytes out;
    EXPECT_FALSE(OleSaveToStm(nullptr, &out, {soSize, soID}));
    auto* plain = new TStringsAdapter(nullptr);  // neither IPersistStream nor IStream
    ComPtr<IUnknown> obj(static_cast<IStrings*>(plain));
    EXPECT_FALSE(OleSaveToStm(obj.Get(), &out, {soSize, soID}));
    // Not even a size or an id may be left behind, although both were asked for.
    EXPECT_EQ(out.Size(), 0);
}

// ---- reading

TEST(OleLoadFromStm, IStreamRecordComesBackAsMemoryStream) {
    // The record takes 4 + 16 + 4 + 10 = 34 bytes. The bytes behind it must stay unread, so that a
    // caller can go on with its next item.
    const std::string record = Int32(30) + kIStreamIdBytes + Int32(10) + "0123456789";
    TBytes in(record + "tail");
    // The id alone marks the record as a stream here; soAsStream is not needed.
    ComPtr<IUnknown> obj = OleLoadFromStm(&in, kNoBinder, {soSize, soID});
    ComPtr<IStream> s = QueryTo<IStream>(obj);
    ASSERT_TRUE(s);
    EXPECT_EQ(IStreamSeek(s.Get(), 0, STREAM_SEEK_CUR), 0);
    EXPECT_EQ(IStreamBytes(s.Get()), "0123456789");
    EXPECT_EQ(in.Position(), Int64(record.size()));
}

TEST(OleLoadFromStm, UnknownClassGivesItsBodyOnlyAsStream) {
    // No factory or binder knows the id in this test. The header ends at 4 + 16 = 20 and the
    // record at 26, which tells the two end positions apart.
    const std::string record = Int32(16 + 6) + kNoteIdBytes + "body!!";
    struct Case {
        const char* name;
        TStmOptions options;
        bool stream;
        Int64 positionAfter;
    };
    const Case cases[] = {
        {"as stream", {soSize, soID, soAsStream}, true, Int64(record.size())},
        {"without as stream: nil behind the header", {soSize, soID}, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes in(record + "next");
        ComPtr<IUnknown> obj = OleLoadFromStm(&in, kNoBinder, c.options);
        EXPECT_EQ(bool(obj), c.stream);
        if (obj) {
            ComPtr<IStream> s = QueryTo<IStream>(obj);
            ASSERT_TRUE(s);
            EXPECT_EQ(IStreamSeek(s.Get(), 0, STREAM_SEEK_CUR), 0);
            EXPECT_EQ(IStreamBytes(s.Get()), "body!!");
        }
        EXPECT_EQ(in.Position(), c.positionAfter);
    }
    // Without soSize the body's length is unknown: nothing to return as data.
    TBytes in(kNoteIdBytes + "body");
    EXPECT_FALSE(OleLoadFromStm(&in, kNoBinder, {soID, soAsStream}));
    EXPECT_EQ(in.Position(), 16);
}

// Registers an in-process factory for kNoteClsid, so that the reader can create the object through
// COM. last_ points to the newest note without owning it and is valid only while the test holds
// the object that the reader returned.
class RegisteredNote : public ::testing::Test {
protected:
    void Register(int want) {
        // The factory's function refers to the fixture, so the registration has to be revoked
        // before the fixture goes away.
        auto* factory = new TSimpleClassFactory([this, want] {
            last_ = new TNote(std::string(), want);
            return static_cast<IPersistStream*>(last_);
        });
        ASSERT_EQ(CoRegisterClassObject(kNoteClsid, factory, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
    }
    void TearDown() override {
        // Covers tests that do not revoke by themselves, as well as those that an ASSERT ends
        // early.
        if (cookie_) CoRevokeClassObject(cookie_);
    }
    DWORD cookie_ = 0;
    TNote* last_ = nullptr;
};

TEST_F(RegisteredNote, CreatedLoadedAndSkippedToTheRecordEnd) {
    // The size promises 8 bytes of body, so the record ends at 28. When Load takes only 3 of them,
    // the reader still has to move on to 28, or the next item would be read from the middle of
    // this body.
    const std::string record = Int32(16 + 8) + kNoteIdBytes + "12345678";
    struct Case {
        const char* name;
        int want;
        std::string loaded;
    };
    const Case cases[] = {
        {"load reads fewer bytes than the body", 3, "123"},
        {"load reads the body exactly", 8, "12345678"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Register(c.want);
        TBytes in(record + "next");
        ComPtr<IUnknown> obj = OleLoadFromStm(&in, kNoBinder, {soSize, soID});
        ASSERT_TRUE(obj);
        ASSERT_TRUE(last_);
        EXPECT_EQ(last_->Loaded, c.loaded);
        EXPECT_EQ(in.Position(), Int64(record.size()));
        // The next case registers again and overwrites the cookie, so this registration is revoked
        // first. The zero keeps TearDown from revoking it a second time.
        CoRevokeClassObject(cookie_);
        cookie_ = 0;
    }
}

TEST_F(RegisteredNote, RoundTripThroughTheWriter) {
    // The loaded note takes all that remains, so the test need not repeat the length of the text.
    Register(-1);
    ComPtr<IUnknown> note(static_cast<IPersistStream*>(new TNote("persisted")));
    TBytes buf;
    ASSERT_TRUE(OleSaveToStm(note.Get(), &buf, {soSize, soID}));
    buf.SetPosition(0);
    ComPtr<IUnknown> back = OleLoadFromStm(&buf, kNoBinder, {soSize, soID});
    ASSERT_TRUE(back);
    // last_ was created with an empty text and is not the note that was saved, so the text can
    // only have come through the stream.
    EXPECT_EQ(last_->Loaded, "persisted");
}

// A binder that answers a fixed value for kNoteClsid and records what it saw.
struct TTestBinder {
    Integer Answer = 0;
    bool Create = true;
    bool LoadItself = false;
    int Calls = 0;
    Integer SeenSize = 0;
    TGUID SeenId{};
    Int64 SeenPos = -1;
    TNote* Made = nullptr;
    // Answers 0 for a foreign id before making anything. Otherwise it makes a note that loads up
    // to 4 bytes and returns Answer, even when that is 0, so the tests can check that an object
    // from a declining binder is dropped.
    Integer Bind(Integer size, const TGUID& clsid, TStream* stm, ComPtr<IUnknown>& obj) {
        ++Calls;
        SeenSize = size;
        SeenId = clsid;
        SeenPos = stm->Position();
        EXPECT_FALSE(obj) << "the object is cleared before each binder";
        if (clsid != kNoteClsid) return 0;
        if (Create) {
            Made = new TNote(std::string(), 4);
            obj = static_cast<IPersistStream*>(Made);
        }
        if (LoadItself) stm->Seek(2, soFromCurrent);  // reads a part of the body only
        return Answer;
    }
    // The event refers to this binder, which therefore has to live for as long as the event may be
    // called.
    TObjBindEvent Method() { return TObjBindEvent::Of<&TTestBinder::Bind>(this); }
};

TEST(OleLoadFromStm, BinderAnswers) {
    // The header ends at 20, the body at 24, and two foreign bytes follow. A binder that moves 2
    // bytes itself leaves 22, so each final position shows who moved the stream last.
    const std::string record = Int32(16 + 4) + kNoteIdBytes + "abcd";
    struct Case {
        const char* name;
        Integer answer;
        bool loadItself;
        bool expectObject;
        const char* loaded;  // what the reader loaded into the binder's object
        Int64 positionAfter;
    };
    const Case cases[] = {
        // 2: made and loaded; the reader leaves the stream where the binder did.
        {"answer 2", 2, true, true, "", 22},
        // 1: made; the reader loads it and moves to the record's end.
        {"answer 1", 1, false, true, "abcd", 24},
        // 0: not handled; the class is not registered, so nil behind the header.
        {"answer 0", 0, false, false, "", 20},
        {"negative answer", -5, false, false, "", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestBinder binder;
        binder.Answer = c.answer;
        binder.LoadItself = c.loadItself;
        TBytes in(record + "zz");
        ComPtr<IUnknown> obj = OleLoadFromStm(&in, binder.Method(), {soSize, soID});
        EXPECT_EQ(binder.Calls, 1);
        // The binder gets the size of the body alone: 20 from the record less 16 for the id.
        EXPECT_EQ(binder.SeenSize, 4);
        EXPECT_EQ(binder.SeenId, kNoteClsid);
        EXPECT_EQ(binder.SeenPos, 20);
        EXPECT_EQ(bool(obj), c.expectObject);
        // Made does not own the note. When the reader returns nil, nothing here keeps that note
        // alive, so it must not be read.
        if (c.expectObject) {
            EXPECT_EQ(binder.Made->Loaded, c.loaded);
        }
        EXPECT_EQ(in.Position(), c.positionAfter);
    }
}

TEST(OleLoadFromStm, DamagedRecordsRaiseBeforeReading) {
    struct Case {
        const char* name;
        TStmOptions options;
        std::string bytes;
    };
    // Each case breaks one bound. In the first, 21 less 16 claims 5 body bytes where 4 exist;
    // MaxInt would wrap if a position were added to it in 32 bits. In the stream case the outer
    // size of 23 fits the bytes present, and just the inner length of 4 exceeds the 3 that follow.
    const Case cases[] = {
        {"size one past the bytes present", {soSize, soID}, Int32(16 + 5) + kNoteIdBytes + "abcd"},
        {"size at the largest Integer", {soSize, soID}, Int32(MaxInt) + kNoteIdBytes + "abcd"},
        {"size smaller than the class id", {soSize, soID}, Int32(15) + kNoteIdBytes},
        {"class id cut short", {soID}, kNoteIdBytes.substr(0, 15)},
        {"stream length past the bytes present",
         {soSize, soID},
         Int32(16 + 4 + 3) + kIStreamIdBytes + Int32(4) + "abc"},
        {"negative stream length", {soID}, kIStreamIdBytes + Int32(-1)},
        {"as-stream body past the bytes present", {soSize, soAsStream}, Int32(9) + "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes in(c.bytes);
        EXPECT_THROW(OleLoadFromStm(&in, kNoBinder, c.options), EReadError);
    }
    // The edge: a size that takes exactly the bytes present reads.
    TBytes exact(Int32(16 + 4) + kNoteIdBytes + "abcd");
    EXPECT_NO_THROW(OleLoadFromStm(&exact, kNoBinder, {soSize, soID, soAsStream}));
    EXPECT_EQ(exact.Position(), exact.Size());
}

// A negative size is "not given": it stays negative after the class id (the least Integer
// must not wrap), nothing is created, and the stream stays behind the header.
TEST(OleLoadFromStm, NegativeSizeStaysNotGiven) {
    // Taking the 16 id bytes off -1 gives -17, still negative. Off the least Integer it would wrap
    // to 2147483632 in 32 bits and look like a huge given size.
    for (Integer size : {-1, -MaxInt - 1}) {
        SCOPED_TRACE(size);
        TBytes in(Int32(size) + kNoteIdBytes + "abcd");
        ComPtr<IUnknown> obj;
        EXPECT_NO_THROW(obj = OleLoadFromStm(&in, kNoBinder, {soSize, soID}));
        EXPECT_FALSE(obj);
        // The 4 + 16 header bytes are consumed and the body is left to the caller.
        EXPECT_EQ(in.Position(), 20);
    }
}

TEST(OleLoadFromStm, ShortStreamGivesNil) {
    // The lenient size reader answers 0 at a short stream: an empty body of no class.
    TBytes in(B({1, 2}));
    EXPECT_FALSE(OleLoadFromStm(&in, kNoBinder, {soSize}));
    TBytes empty;
    // With soAsStream a size of 0 still gives an object, a stream of length 0, so the caller can
    // tell it from nil.
    ComPtr<IUnknown> obj = OleLoadFromStm(&empty, kNoBinder, {soSize, soAsStream});
    ComPtr<IStream> s = QueryTo<IStream>(obj);
    ASSERT_TRUE(s);
    EXPECT_EQ(IStreamSize(s.Get()), 0);
}

// ---- the GlobalBind registry

class GlobalBindTest : public ::testing::Test {
protected:
    void TearDown() override { WinUtils_Done(); }
};

TEST_F(GlobalBindTest, FirstPositiveAnswerWins) {
    TTestBinder a, b, c;
    a.Answer = 0;
    b.Answer = 2;
    c.Answer = 1;
    RegGlobalBind(a.Method());
    RegGlobalBind(b.Method());
    RegGlobalBind(c.Method());
    // Starts with a foreign object, so that the check inside Bind would fail if the registry did
    // not clear it before asking the first binder.
    ComPtr<IUnknown> obj(static_cast<IPersistStream*>(new TNote()));  // cleared first
    TBytes in;
    // a answers 0 and is passed over, b answers 2 and ends the search, and c is never asked. The
    // object that a made has to be gone before b is called.
    EXPECT_EQ(GlobalBind(7, kNoteClsid, &in, obj), 2);
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(b.Calls, 1);
    EXPECT_EQ(c.Calls, 0);
    // The cast goes through IPersistStream, the base by which Bind stored the note, so both sides
    // name the same interface pointer.
    EXPECT_EQ(obj.Get(), static_cast<IUnknown*>(static_cast<IPersistStream*>(b.Made)));
    EXPECT_EQ(b.SeenSize, 7);

    // Nobody answers above 0: 0, and no object even though a binder made one.
    UnRegGlobalBind(b.Method());
    UnRegGlobalBind(c.Method());
    ComPtr<IUnknown> none;
    EXPECT_EQ(GlobalBind(0, kNoteClsid, &in, none), 0);
    EXPECT_EQ(a.Calls, 2);
    EXPECT_FALSE(none);
}

TEST_F(GlobalBindTest, RegistrationOnceAndFreeSlotsReused) {
    TTestBinder a, b, c;
    // With every answer 0 the search runs through the whole registry, so the call counts show how
    // often each binder is registered.
    a.Answer = b.Answer = c.Answer = 0;
    RegGlobalBind(a.Method());
    RegGlobalBind(a.Method());  // the same binder once only
    RegGlobalBind(b.Method());
    TBytes in;
    ComPtr<IUnknown> obj;
    GlobalBind(0, kNoteClsid, &in, obj);
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(b.Calls, 1);

    // a's slot is freed and c takes it, ahead of b.
    UnRegGlobalBind(a.Method());
    RegGlobalBind(c.Method());
    // Both would now answer, and the first one asked ends the search. That b stays at one call
    // proves that c stands before it.
    c.Answer = 1;
    b.Answer = 1;
    EXPECT_EQ(GlobalBind(0, kNoteClsid, &in, obj), 1);
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(c.Calls, 1);
    EXPECT_EQ(b.Calls, 1);
}

TEST_F(GlobalBindTest, ReaderAsksTheRegistryWithoutABinder) {
    TTestBinder a;
    a.Answer = 1;
    RegGlobalBind(a.Method());
    // The body has 3 bytes and the binder's note asks for up to 4. It must get just these 3.
    TBytes in(Int32(16 + 3) + kNoteIdBytes + "xyz");
    ComPtr<IUnknown> obj = OleLoadFromStm(&in, kNoBinder, {soSize, soID});
    ASSERT_TRUE(obj);
    EXPECT_EQ(a.Made->Loaded, "xyz");

    // The unit's unload empties the registry.
    WinUtils_Done();
    // Reads the same record again. With the registry empty and no factory for the id, nothing can
    // create the object, and the unchanged call count shows that a was not asked.
    in.SetPosition(0);
    EXPECT_FALSE(OleLoadFromStm(&in, kNoBinder, {soSize, soID}));
    EXPECT_EQ(a.Calls, 1);
}

}  // namespace
