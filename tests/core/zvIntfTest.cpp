// The host contracts whose methods the controls and the module framework call: a host's
// calendar reached through the per-process window, its failure raised as a safecall
// failure; the slot layouts the hosts implement.
#include <gtest/gtest.h>

#include "core/zvGlobal.h"
#include "core/zvIntf.h"
#include "platform/os/MessageLoop.h"
#include "platform/rtl/DateTime.h"

namespace {

// A host calendar: weekends by the day of the week, a failure for dates before 2000.
struct THostCalendar : ICalendar {
    // Answers to IUnknown as well as ICalendar; for other identifiers the output is cleared before
    // the error is returned, so the caller never reads a stale pointer.
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        if (iid == IUnknown::IID() || iid == ICalendar::IID()) {
            *obj = this;
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // The count is just recorded: Release deletes nothing, because the test keeps the calendar on
    // its stack.
    uint32_t AddRef() override { return ++Refs; }
    uint32_t Release() override { return --Refs; }
    HRESULT raw_Reserved() override { return E_NOTIMPL; }
    HRESULT raw_GetDayState(TDateTime Date, Byte* State) override {
        // This code is what the test later sees as an Exception, since GetDayState turns a failed
        // HRESULT into a throw.
        if (Date < EncodeDate(2000, 1, 1)) return E_INVALIDARG;
        // 6 January 2024 is a Saturday, so dow is 7 and the state 3; 8 January gives 2 and the
        // state 1.
        const int dow = DayOfWeek(Date);  // 1 = Sunday
        *State = dow == 1 || dow == 7 ? 3 : 1;
        return S_OK;
    }
    // Starts at 1 for the test's own hold, so a final 1 means every reference handed out came
    // back.
    uint32_t Refs = 1;
};

TEST(HostContracts, CalendarThroughPerProcessWindow) {
    ASSERT_NE(ZVWindow, nullptr);
    THostCalendar calendar;
    SetWindowHandler(ZVWindow, [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // On entry wp points at the requested identifier; the same storage later receives the
        // HRESULT, so the comparison has to come before that write.
        if (msg != zvmQueryItf || *reinterpret_cast<const TIID*>(wp) != ICalendar::IID()) return 0;
        // This reference belongs to the caller; Attach below takes it over without adding another.
        calendar.AddRef();
        *reinterpret_cast<void**>(lp) = static_cast<ICalendar*>(&calendar);
        *reinterpret_cast<HRESULT*>(wp) = S_OK;
        return 1;
    });
    void* obj = nullptr;
    ASSERT_EQ(GlobalQueryItf(ICalendar::IID(), &obj), S_OK);
    ComPtr<ICalendar> cal = ComPtr<ICalendar>::Attach(static_cast<ICalendar*>(obj));
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->GetDayState(EncodeDate(2024, 1, 6)), 3);  // a Saturday
    EXPECT_EQ(cal->GetDayState(EncodeDate(2024, 1, 8)), 1);  // a Monday
    EXPECT_THROW(cal->GetDayState(EncodeDate(1999, 12, 31)), Exception);
    // Releasing here, before the check, brings the count from 2 back to 1.
    cal = nullptr;
    EXPECT_EQ(calendar.Refs, 1u);
    // The handler captures the calendar by reference, so it must go before the calendar leaves
    // scope.
    SetWindowHandler(ZVWindow, nullptr);
}

// The methods sit in the hosts' slot order after IUnknown's three.
TEST(HostContracts, SlotOrder) {
    struct TObj : ISysObject {
        HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        Variant GetProp(const WideString&) override { return Variant(1); }
        void SetProp(const WideString&, const Variant&) override {}
        Pointer PtrData(const WideString& Name, Pointer Value) override {
            // Only an empty name with a non-null value stores; an empty name with null reads the
            // pointer back, and another name yields null.
            if (Name.empty() && Value) bound = Value;
            return Name.empty() ? bound : nullptr;
        }
        WordBool TestClass(const WideString&, Integer Exact) override { return Exact ? -1 : 0; }
        Pointer bound = nullptr;
    } o;
    int x = 0;
    // Calls go through the interface pointer, so each one is dispatched by its slot and not bound
    // to TObj directly.
    ISysObject* s = &o;
    EXPECT_EQ(s->PtrData(u"", &x), &x);
    EXPECT_EQ(s->PtrData(u"", nullptr), &x);
    EXPECT_EQ(s->PtrData(u"other", &x), nullptr);
    EXPECT_EQ(s->TestClass(u"TButton", 1), -1);
    struct TTuner : IObjTuner {
        HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        // The 7 needs both a Null Params and a non-null Obj, so it proves that both arguments
        // arrived in their places.
        HRESULT TuneObject(ISysObject* Obj, const Variant& Params, Integer* Result) override {
            *Result = Params.IsNull() && Obj ? 7 : 0;
            return S_OK;
        }
    } tuner;
    Integer result = 0;
    EXPECT_EQ(static_cast<IObjTuner*>(&tuner)->TuneObject(s, Null, &result), S_OK);
    EXPECT_EQ(result, 7);
    struct TInit : ISysInit {
        HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        void InitProject(IUnknown* Project) override { project = Project; }
        IUnknown* project = nullptr;
    } init;
    static_cast<ISysInit*>(&init)->InitProject(&tuner);
    EXPECT_EQ(init.project, static_cast<IUnknown*>(&tuner));
}

}  // namespace
