// The report-parameter grid: the row stream as a hand-built golden byte dump, round trips
// with events bound by name against the grid, tampered and cut streams refused with the row
// untouched, results through the pick list (check lists included), the parameter constant
// at run and design time, sessions, and the row interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "common/TestText.h"
#include "common/UiFixture.h"
#include "platform/com/ComStream.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EditCtrls.h"
#include "platform/rtl/CodePage.h"
#include "views/ParamsPropertyGrid.h"

namespace {

// Literals here are UTF-8 while the grid's strings are in the ANSI code page, so Cyrillic text has
// to be converted on its way in and for comparisons.
AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

// A grid with published methods, the targets of the rows' events.
class TReportGrid : public TParamsObjectInspector {
public:
    ZV_COMPONENT(TReportGrid, TParamsObjectInspector)
    ZV_PUBLISHED_METHODS()
    using TParamsObjectInspector::TParamsObjectInspector;
    // Counts the handler's calls, which shows that an event restored from a stream is really bound
    // to this grid.
    Integer Results = 0;
    // The brackets mark a result that has passed through the event: "2" becomes "[2]".
    void ResultHandler(TParamsProperty*, AnsiString& Result) {
        ++Results;
        Result = "[" + Result + "]";
    }
    void OtherResultHandler(TParamsProperty*, AnsiString& Result) { Result = "other"; }
    // Its parameters differ from those of a result event, so a stream that binds it to OnGetResult
    // must be refused.
    void NotifyHandler(TObject*) {}
};

// A row stream keeps an event as a method name, and loading finds the method by that name. A
// handler missing from this table cannot be bound from a stream.
const TMethodTable& TReportGrid::StaticMethodTable() {
    static const TMethodTable t{
        nullptr,
        {
            PublishedMethod<&TReportGrid::ResultHandler>("ResultHandler"),
            PublishedMethod<&TReportGrid::OtherResultHandler>("OtherResultHandler"),
            PublishedMethod<&TReportGrid::NotifyHandler>("NotifyHandler"),
        }};
    return t;
}

// The bytes of a stream.
std::vector<Byte> Bytes(TMemoryStream& m) {
    // Takes the whole content from the start, whatever the stream's position, and leaves that
    // position alone.
    const auto* p = static_cast<const Byte*>(m.Memory());
    return std::vector<Byte>(p, p + m.Size());
}

// Bytes as text: printable ones as they are, the others as \xNN.
std::string Shown(const std::vector<Byte>& b) {
    // Makes a failed comparison of two dumps readable. The backslash is escaped too, as \x5C, so
    // that a literal one cannot be mistaken for the start of an escape.
    std::string out;
    char hex[8];
    for (Byte c : b) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A hand-built row stream.
struct TDump {
    // Builds the expected bytes independently of the writer under test. Each method returns the
    // dump itself, so that calls chain in stream order.
    std::vector<Byte> B;
    TDump& Raw(std::initializer_list<int> v) {
        // The values come in as int so that type codes and numbers can share one list, and each is
        // cut to its low byte.
        for (int b : v) B.push_back(Byte(b));
        return *this;
    }
    TDump& Short(const AnsiString& s) {
        // The length takes one byte, so the text must not exceed 255 bytes; a longer one would get
        // a wrong length.
        B.push_back(Byte(s.size()));
        B.insert(B.end(), s.begin(), s.end());
        return *this;
    }
    // A property name is written without a type byte in front, unlike the string and identifier
    // values below.
    TDump& Name(const AnsiString& s) { return Short(s); }
    TDump& Str(const AnsiString& s) { return Raw({vaString}).Short(s); }
    TDump& Ident(const AnsiString& s) { return Raw({vaIdent}).Short(s); }
};

// Gives each test a new grid. The rows belong to it, and the helpers create them and turn them
// into comparable text.
struct TParamsGridTest : TUiFixture {
    std::unique_ptr<TReportGrid> grid;
    void SetUp() override {
        TUiFixture::SetUp();
        grid = std::make_unique<TReportGrid>(nullptr);
    }
    void TearDown() override {
        // The grid goes before the base fixture takes down the interface it was created under.
        grid.reset();
        TUiFixture::TearDown();
    }
    TParamsProperty* Add(const char* Name) {
        return dynamic_cast<TParamsProperty*>(grid->AddProp(A(Name), ""));
    }
    // The row of the golden dump.
    TParamsProperty* MonthRow() {
        // The values cover different encodings: 1 fits a signed byte, 300 needs two bytes, -2 is
        // negative, and the rest bring in a set, a string list, an enumeration and strings.
        TParamsProperty* r = Add("Month");
        r->SetEditStyle({ebsPickList});
        r->PickList()->SetText(A("Январь\nФевраль\nМарт"));
        r->SetValue(A("Март"));
        r->SetParamGroup(1);
        r->SetParamIndex(300);
        r->SetParamKind(-2);
        r->SetResultData(rdIndexOf);
        r->SetAssignedField("F");
        return r;
    }
    // Every published value as text (events by method name).
    static std::vector<std::string> Published(TParamsProperty* r) {
        // Two rows are equal in all that is published when these lists are equal. The row's name
        // is among the values, so a loaded copy matches its source after taking over the name as
        // well.
        std::vector<std::string> out;
        for (const TPropInfo* p : GetPropList(r)) {
            // A property that holds an object is compared by content and not by address. A null
            // object, or one that is no string list, is written as "nil".
            if (p->Kind == tkClass) {
                auto* s =
                    dynamic_cast<TStrings*>(static_cast<TObject*>(GetPropValue(r, *p).Data().VAny));
                out.push_back(std::string(p->Name) + "=" + (s ? s->Text() : "nil"));
                continue;
            }
            out.push_back(std::string(p->Name) + "=" + GetPropText(r, *p));
        }
        return out;
    }
};

TEST_F(TParamsGridTest, RowStreamGoldenBytes) {
    TParamsProperty* row = MonthRow();
    TMemoryStream m;
    row->SavetoStream(&m);
    TDump d;
    // A row is one list: pairs of a property name and a typed value, closed by vaNull. The order
    // of the pairs counts too, since the whole dump is compared.
    d.Raw({vaList});
    // A set is written as the names of its members, ended by an empty name.
    d.Name("EditStyle").Raw({vaSet}).Short("ebsPickList").Short("");
    d.Name("Name").Str("Month");
    // A row's colour has no default (it takes the grid's): always written.
    d.Name("Color").Ident("clWindow");
    d.Name("Value").Str(A("Март"));
    // The strings of the nested object go under a dotted path, as a list of their own. Its vaNull
    // closes that inner list, and the row continues after it.
    d.Name("PickList.Strings").Raw({vaList});
    d.Str(A("Январь")).Str(A("Февраль")).Str(A("Март")).Raw({vaNull});
    d.Name("ParamGroup").Raw({vaInt8, 0x01});
    // 300 is 0x012C and does not fit a signed byte, so it takes two, low byte first: 2C 01.
    d.Name("ParamIndex").Raw({vaInt16, 0x2C, 0x01});
    // -2 in one byte of two's complement is FE.
    d.Name("ParamKind").Raw({vaInt8, 0xFE});
    d.Name("ResultData").Ident("rdIndexOf");
    d.Name("AssignedField").Str("F");
    d.Raw({vaNull});
    EXPECT_EQ(Shown(Bytes(m)), Shown(d.B));

    // A fresh row's constant is always written, even at 0.
    TMemoryStream fresh;
    Add("Blank")->SavetoStream(&fresh);
    TDump b;
    // Apart from the name, the colour and the three parts of the parameter constant, the new row's
    // properties are at their defaults and are left out.
    b.Raw({vaList}).Name("Name").Str("Blank").Name("Color").Ident("clWindow");
    b.Name("ParamGroup").Raw({vaInt8, 0}).Name("ParamIndex").Raw({vaInt8, 0});
    b.Name("ParamKind").Raw({vaInt8, 0}).Raw({vaNull});
    EXPECT_EQ(Shown(Bytes(fresh)), Shown(b.B));
}

TEST_F(TParamsGridTest, RowStreamColoursCharactersAndEvents) {
    TParamsProperty* row = Add("c");
    row->SetColor(clBtnFace);      // a named colour: by name
    row->SetValueColor(0x123456);  // any other: by value
    row->SetMarkColor(clRed);
    row->SetPasswordChar('*');  // a character: a one-character string
    row->SetNameStyle({fsBold, fsItalic});
    row->SetVisible(false);
    // The event is set as a code address paired with the grid, which lets the writer find the
    // method's name. The lambda on the next event has no such name.
    SetMethodProp(row, *GetPropInfo(row, "OnGetResult"),
                  TBoundMethod{grid->MethodAddress("ResultHandler"), grid.get()});
    row->OnEditing = [](TObject*) {};  // not a method of the grid: not kept
    TMemoryStream m;
    row->SavetoStream(&m);
    TDump d;
    d.Raw({vaList}).Name("Name").Str("c");
    d.Name("Color").Ident("clBtnFace");
    d.Name("NameStyle").Raw({vaSet}).Short("fsBold").Short("fsItalic").Short("");
    // 0x123456 needs more than 16 bits, so it goes out as four bytes, low byte first.
    d.Name("ValueColor").Raw({vaInt32, 0x56, 0x34, 0x12, 0x00});
    d.Name("Visible").Raw({vaFalse});
    d.Name("Collapsed").Raw({vaTrue});  // a hidden row is collapsed too
    d.Name("MarkColor").Ident("clRed");
    d.Name("PasswordChar").Str("*");
    d.Name("ParamGroup").Raw({vaInt8, 0}).Name("ParamIndex").Raw({vaInt8, 0});
    d.Name("ParamKind").Raw({vaInt8, 0});
    d.Name("OnGetResult").Ident("ResultHandler");
    d.Raw({vaNull});
    EXPECT_EQ(Shown(Bytes(m)), Shown(d.B));

    TParamsProperty* copy = Add("copy");
    // Saving left the position at the end of the stream, so it is set back before reading.
    m.SetPosition(0);
    copy->LoadFromStream(&m);
    EXPECT_EQ(copy->Color(), clBtnFace);
    EXPECT_EQ(copy->ValueColor(), 0x123456);
    EXPECT_EQ(copy->MarkColor(), clRed);
    EXPECT_EQ(copy->PasswordChar(), '*');
    EXPECT_EQ(copy->NameStyle(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_FALSE(copy->Visible());
    EXPECT_EQ(GetMethodProp(copy, *GetPropInfo(copy, "OnGetResult")).Code,
              grid->MethodAddress("ResultHandler"));
}

TEST_F(TParamsGridTest, RoundTripKeepsEveryPublishedValue) {
    TParamsProperty* row = MonthRow();
    row->SetEditStyle({ebsCheck, ebsCheckList});
    row->SetLevel(2);
    // Outside the 16-bit range, so this value needs the four-byte form.
    row->SetIntegerValue(-70000);
    row->SetIsGroupCaption(true);
    row->SetAssignedTable(A("Таблица"));
    row->SetTag(5);
    row->SetValueColor(0x123456);
    // 300 characters do not fit a length of one byte, which forces the long form of a string.
    row->SetDefaultValue(AnsiString(300, 'x'));  // a long string
    row->SetCheckState(mcsChecked);
    row->EditHints()->SetText("first\nsecond");
    SetMethodProp(row, *GetPropInfo(row, "OnGetResult"),
                  TBoundMethod{grid->MethodAddress("ResultHandler"), grid.get()});
    TMemoryStream m;
    // Four bytes before and after the row show that saving and loading start at the current
    // position and touch nothing around the row.
    m.WriteBuffer("head", 4);
    row->SavetoStream(&m);
    m.WriteBuffer("tail", 4);

    TParamsProperty* copy = Add("Other");
    m.SetPosition(4);
    copy->LoadFromStream(&m);
    // The reader stops at the end of the row, whatever its buffer read ahead.
    EXPECT_EQ(m.Position(), m.Size() - 4);
    EXPECT_EQ(Published(copy), Published(row));
    EXPECT_EQ(copy->Name(), "Month");
    // "Март" is at index 2 of the pick list, rdIndexOf turns it into "2", and the restored event
    // adds the brackets.
    EXPECT_EQ(copy->GetResult(), "[2]");
    EXPECT_EQ(grid->Results, 1);

    // Through the row interface and an IStream.
    ComPtr<IStream> ole;
    // A null handle asks for new memory, and the true flag frees that memory with the last
    // reference to the stream.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, true, ole.Put()), S_OK);
    IParamsProperty* intf = nullptr;
    ASSERT_EQ(row->QueryInterface(IParamsProperty::IID(), reinterpret_cast<void**>(&intf)), S_OK);
    intf->SaveToOleStream(ole.Get());
    // Loading starts at the current position, so the stream is moved back to its beginning first.
    ole->Seek(0, STREAM_SEEK_SET, nullptr);
    TParamsProperty* third = Add("Third");
    third->GetIParamsProperty()->LoadFromOleStream(ole.Get());
    EXPECT_EQ(Published(third), Published(row));
}

TEST_F(TParamsGridTest, TamperedStreamsAreRefusedAndTheRowKept) {
    TParamsProperty* row = MonthRow();
    TMemoryStream good;
    row->SavetoStream(&good);
    // The complete stream, from which the second loop below takes every shorter beginning.
    const std::vector<Byte> bytes = Bytes(good);

    // Puts a valid ParamGroup of 9 ahead of the bad event. The row holds 1, so a reader that
    // applied values as it went would leave 9 behind.
    auto head = [](const char* method, const char* event) {
        TDump d;
        d.Raw({vaList}).Name("ParamGroup").Raw({vaInt8, 9});
        d.Name(event).Ident(method).Raw({vaNull});
        return d.B;
    };
    struct TCase {
        const char* What;
        std::vector<Byte> Stream;
    } cases[] = {
        // Events bind only to a method of the grid with the event's own parameters.
        {"another kind of method", head("NotifyHandler", "OnGetResult")},
        {"an unknown method", head("Missing", "OnGetResult")},
        {"a result method for a query event", head("ResultHandler", "OnGetQueryStr")},
        {"an unknown property", TDump().Raw({vaList}).Name("Nothing").Raw({vaInt8, 1, 0}).B},
        {"a property object path",
         TDump().Raw({vaList}).Name("PickList.Count").Raw({vaInt8, 1, 0}).B},
        {"a name for an integer", TDump().Raw({vaList}).Name("ParamIndex").Ident("two").Raw({0}).B},
        {"an unknown enumeration name",
         TDump().Raw({vaList}).Name("ResultData").Ident("rdNone").Raw({0}).B},
        {"a set member of another set",
         TDump().Raw({vaList}).Name("Options").Raw({vaSet}).Short("ebsCheck").Short("").Raw({0}).B},
        {"a reference to a component of another class", TDump()
                                                            .Raw({vaList})
                                                            .Name("Tag")
                                                            .Raw({vaInt8, 1})
                                                            .Name("DrawImages")
                                                            .Ident("")
                                                            .Raw({0})
                                                            .B},
        {"two characters for one", TDump()
                                       .Raw({vaList})
                                       .Name("Tag")
                                       .Raw({vaInt8, 1})
                                       .Name("PasswordChar")
                                       .Str("ab")
                                       .Raw({0})
                                       .B},
        {"a string for a number", TDump().Raw({vaList}).Name("Tag").Str("1").Raw({0}).B},
        {"a long string longer than the stream",
         TDump().Raw({vaList}).Name("Name").Raw({vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}).B},
        {"a value type past the last", TDump().Raw({vaList}).Name("Name").Raw({0x40}).B},
        {"no list", TDump().Raw({vaInt8, 1}).B},
        {"a list not closed", TDump().Raw({vaList}).Name("ParamGroup").Raw({vaInt8, 9}).B},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Loading is all or nothing: after a refusal every published value must equal this
        // snapshot, including those that came before the error in the stream.
        const std::vector<std::string> before = Published(row);
        TMemoryStream m;
        m.WriteBuffer(c.Stream.data(), Integer(c.Stream.size()));
        m.SetPosition(0);
        EXPECT_THROW(row->LoadFromStream(&m), EReadError);
        EXPECT_EQ(Published(row), before);
        // The count of open updates must be back at 0, so the grid is not left locked when the
        // load ends in an exception.
        EXPECT_EQ(grid->Properties()->UpdateCount(), 0);
    }
    // Every cut of a good stream.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // The cuts run from 0 bytes to one less than the whole, so even a stream that lacks just
        // its closing byte has to be refused.
        SCOPED_TRACE(n);
        // Each cut gets a new row, deleted at the end of the pass so that rows do not pile up in
        // the grid.
        TParamsProperty* fresh = Add("Fresh");
        const std::vector<std::string> before = Published(fresh);
        TMemoryStream m;
        if (n) m.WriteBuffer(bytes.data(), Integer(n));
        m.SetPosition(0);
        EXPECT_THROW(fresh->LoadFromStream(&m), EReadError);
        EXPECT_EQ(Published(fresh), before);
        delete fresh;
    }
}

TEST_F(TParamsGridTest, ResultsThroughThePickList) {
    TParamsProperty* row = Add("r");
    row->PickList()->SetText(A("Январь\nФевраль\nМарт"));
    // The number 42 stands in the object slot of "Февраль". rdObjectOf gives the slot's number as
    // text, and an empty result when the value is not in the list.
    row->PickList()->SetObjects(1, reinterpret_cast<TObject*>(intptr_t(42)));
    struct TCase {
        TEditorButtonStyles Style;
        TResultData Data;
        const char* Value;
        const char* Result;
    } cases[] = {
        {{}, rdDefault, "Нечто", "Нечто"},
        {{}, rdIndexOf, "Февраль", "1"},
        {{}, rdIndexOf, "Нечто", "-1"},
        {{}, rdObjectOf, "Февраль", "42"},
        {{}, rdObjectOf, "Нечто", ""},
        {{ebsCheckList}, rdIndexOf, "Январь,Март", "0,2"},
        {{ebsCheckList}, rdIndexOf, "Январь,,Нечто", "0,-1,-1"},
        {{ebsCheckList}, rdDefault, "Январь,Март", "Январь,Март"},
    };
    // In a check list each part between commas gets its own result. "Январь,,Нечто" has three
    // parts and gives "0,-1,-1": the empty one counts and is not found either.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        row->SetEditStyle(c.Style);
        row->SetResultData(c.Data);
        row->SetValue(A(c.Value));
        EXPECT_EQ(row->GetResult(), A(c.Result));
    }
    // Name lists: the value part, also by index and object.
    row->PickList()->SetText("a=1\nb\nc=x=y");
    // The text is split at the first equals sign, so "c=x=y" is the name "c" with the value "x=y".
    // The line "b" has no sign and therefore an empty value.
    row->SetEditStyle({ebsNameList});
    struct TNameCase {
        TResultData Data;
        const char* Value;
        const char* Result;
    } names[] = {
        {rdDefault, "a", "1"}, {rdDefault, "b", ""},  {rdDefault, "c", "x=y"},
        {rdDefault, "z", ""},  {rdIndexOf, "c", "2"}, {rdIndexOf, "z", "-1"},
    };
    for (const TNameCase& c : names) {
        SCOPED_TRACE(c.Value);
        // The value and the kind of result are passed in here, so the row's own value and setting
        // play no part.
        EXPECT_EQ(row->ResultValue(c.Value, c.Data), c.Result);
    }
    EXPECT_FALSE(row->GetIndexOf());
    // The flag is another view of the result kind: true stands for rdIndexOf, and false goes back
    // to rdDefault.
    row->SetIndexOf(true);
    EXPECT_EQ(row->ResultData(), rdIndexOf);
    row->SetIndexOf(false);
    EXPECT_EQ(row->ResultData(), rdDefault);

    // Names with commas: split and joined with the same quoting.
    TParamsProperty* people = Add("p");
    people->PickList()->SetText(A("Иванов, И.И.\nПетров\nО\"Нил"));
    people->SetEditStyle({ebsCheckList});
    // A name with a comma or a quote is enclosed in quotes, and a quote within it is doubled.
    // Without this "Иванов, И.И." would split into two parts and the indexes would not come out as
    // 0,1,2.
    people->SetValue(A("\"Иванов, И.И.\",Петров,\"О\"\"Нил\""));
    EXPECT_EQ(people->GetResult(), people->GetValue());
    people->SetResultData(rdIndexOf);
    EXPECT_EQ(people->GetResult(), "0,1,2");
    // The event runs once, on the joined text, so a single semicolon is added at the end and not
    // one for each part.
    people->OnGetResult = [](TParamsProperty*, AnsiString& r) { r += ";"; };
    EXPECT_EQ(people->GetResult(), "0,1,2;");
}

TEST_F(TParamsGridTest, ParameterConstantAtRunAndDesignTime) {
    TParamsProperty* a = Add("A");
    TParamsProperty* b = Add("B");
    a->SetParamGroup(1);
    a->SetParamIndex(2);
    // Later checks compare with this count to tell whether a question was asked.
    const int runs = Application->ModalScriptRuns();
    // At run time a duplicate is taken without a question.
    b->SetParamGroup(1);
    b->SetParamIndex(2);
    EXPECT_EQ(b->ParamIndex(), 2);
    EXPECT_EQ(Application->ModalScriptRuns(), runs);

    grid->SetDesigning(true);
    AnsiString asked, question;
    // The script captures this by reference, so assigning mrYes further down changes its next
    // answer without registering it again.
    TModalResult answer = mrNo;
    Application->SetModalScript("TMessageForm", [&](TCustomForm& f) {
        asked = f.Caption();
        question = dynamic_cast<TMemo*>(f.FindComponent("mmoMessage"))->Text();
        f.SetModalResult(answer);
    });
    b->SetParamIndex(3);  // no other row holds (1, 3)
    EXPECT_EQ(b->ParamIndex(), 3);
    EXPECT_EQ(Application->ModalScriptRuns(), runs);
    // The question comes before the value is stored: after "no" the index is still 3, and after
    // "yes" it becomes 2.
    b->SetParamIndex(2);  // A holds (1, 2): asked, refused
    EXPECT_EQ(Application->ModalScriptRuns(), runs + 1);
    EXPECT_EQ(asked, A("Внимание"));
    EXPECT_EQ(Utf8Of(question),
              "Произошло дублирование константы (ParamGroup, ParamIndex, ParamKind) у свойств "
              "\"A\" и \"B\". Продолжить?");
    EXPECT_EQ(b->ParamIndex(), 3);
    answer = mrYes;
    b->SetParamIndex(2);
    EXPECT_EQ(b->ParamIndex(), 2);
    EXPECT_EQ(Application->ModalScriptRuns(), runs + 2);
    // Another kind is another constant; group and index 0 never collide.
    b->SetParamKind(1);
    // The rows now hold (1, 2, 0) and (1, 2, 1), which differ in the kind and so do not collide.
    EXPECT_EQ(Application->ModalScriptRuns(), runs + 2);
    a->SetParamGroup(0);
    a->SetParamIndex(0);
    b->SetParamGroup(0);
    b->SetParamIndex(0);
    // This last step makes both rows (0, 0, 0). They are equal in all three parts, yet no question
    // follows.
    b->SetParamKind(0);
    EXPECT_EQ(Application->ModalScriptRuns(), runs + 2);
    EXPECT_EQ(b->ParamKind(), 0);
    // With ioDuplicateTab no question either.
    a->SetParamGroup(4);
    a->SetParamIndex(4);
    grid->SetOptions(grid->Options() << ioDuplicateTab);
    b->SetParamGroup(4);
    // Both rows now hold (4, 4, 0), which the grid would have asked about without the option.
    b->SetParamIndex(4);
    EXPECT_EQ(b->ParamIndex(), 4);
    EXPECT_EQ(Application->ModalScriptRuns(), runs + 2);
    // The script refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    Application->SetModalScript("TMessageForm", nullptr);
}

TEST_F(TParamsGridTest, SessionsQueriesAndTheInterface) {
    TParamsProperty* rows[] = {Add("a"), Add("b"), Add("c")};
    // A disabled row is passed over when the session is created.
    rows[1]->SetDisabled(true);
    std::vector<std::string> log;
    grid->SessionProgress = [&](TObject*, Integer value, Integer max) {
        log.push_back("progress " + std::to_string(value) + "/" + std::to_string(max));
    };
    for (TParamsProperty* r : rows)
        r->OnCreateSessionValue = [&](TParamsProperty* s, IUnknown*, Integer session) {
            log.push_back(s->Name() + " " + std::to_string(session));
        };
    grid->CreateSession(nullptr, 7);
    // Progress gives the row's index and the number of rows. Row "b" at index 1 is skipped without
    // a progress call, so the values go from 0/3 to 2/3.
    EXPECT_EQ(log, (std::vector<std::string>{"progress 0/3", "a 7", "progress 2/3", "c 7"}));

    // The variables start filled, so the empty result shows that a row without a handler clears
    // all four.
    AnsiString s = "x", from = "x", ref = "x", group = "x";
    rows[0]->GetQueryStr(s, from, ref, group);
    EXPECT_EQ(s + from + ref + group, "");
    rows[0]->OnGetQueryStr = [](TObject*, AnsiString& s, AnsiString& f, AnsiString& r,
                                AnsiString& g) {
        s = "S";
        f = "F";
        r = "R";
        g = "G";
    };
    rows[0]->GetQueryStr(s, from, ref, group);
    // Four different letters show that each argument comes back in its own place.
    EXPECT_EQ(s + from + ref + group, "SFRG");

    IParamsProperty* p = rows[2]->GetIParamsProperty();
    p->Set_ParamGroup(3);
    p->Set_UseIndexOf(true);
    p->Set_AssignedTable(WideOf(A("Таблица")));
    p->Set_IsGroupCaption(true);
    p->Set_IntegerValue(9);
    EXPECT_EQ(rows[2]->ParamGroup(), 3);
    // UseIndexOf on the interface and ResultData on the row are the same setting.
    EXPECT_EQ(rows[2]->ResultData(), rdIndexOf);
    EXPECT_EQ(rows[2]->AssignedTable(), A("Таблица"));
    EXPECT_TRUE(p->Get_IsGroupCaption());
    EXPECT_EQ(p->Get_IntegerValue(), 9);
    EXPECT_EQ(p->Get_Name(), WideOf("c"));
    p->Set_Value(WideOf("v"));
    EXPECT_EQ(rows[2]->GetValue(), "v");
    // The pick list is empty, so "v" is not found and its index comes out as -1.
    EXPECT_EQ(p->Get_Result(), WideOf("-1"));
    IProperty* base = nullptr;
    EXPECT_EQ(p->QueryInterface(IProperty::IID(), reinterpret_cast<void**>(&base)), S_OK);
    // The base interface counts rows from 0, so the third row has index 2.
    EXPECT_EQ(base->Get_Index(), 2);
    EXPECT_EQ(dynamic_cast<TParamsProperty*>(grid->Properties()->Items(0)), rows[0]);
}

}  // namespace
