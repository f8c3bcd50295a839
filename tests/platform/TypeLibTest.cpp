// Type libraries do not exist here: every function answers that none can be loaded.
#include "platform/com/TypeLib.h"

namespace {

TEST(TypeLib, NothingLoadsOrRegisters) {
    constexpr TGUID lib = MakeGUID("{11111111-2222-3333-4444-555555555555}");
    struct Case {
        const char* name;
        // A std::function is needed because the last loader captures the library identifier.
        std::function<HRESULT(ITypeLib**)> load;
    };
    const Case cases[] = {
        {"by file", [](ITypeLib** t) { return LoadTypeLib(u"/tmp/x.tlb", t); }},
        {"by file without registering",
         [](ITypeLib** t) { return LoadTypeLibEx(u"/tmp/x.tlb", REGKIND_NONE, t); }},
        {"registered", [&](ITypeLib** t) { return LoadRegTypeLib(lib, 1, 0, 0, t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts as a non-null marker that is never followed, so the null check below
        // proves that the failing call clears it.
        ITypeLib* t = reinterpret_cast<ITypeLib*>(1);
        EXPECT_EQ(c.load(&t), TYPE_E_CANTLOADLIBRARY);
        EXPECT_EQ(t, nullptr);
        // A missing result pointer is reported as such, ahead of the load failure.
        EXPECT_EQ(c.load(nullptr), E_POINTER);
    }
    // The old text shows that a failed query empties the path.
    WideString path = u"old";
    EXPECT_EQ(QueryPathOfRegTypeLib(lib, 1, 0, 0, &path), TYPE_E_CANTLOADLIBRARY);
    EXPECT_TRUE(path.empty());
    // A null library is rejected as an invalid argument.
    EXPECT_EQ(RegisterTypeLib(nullptr, u"/tmp/x.tlb", u""), E_INVALIDARG);
    EXPECT_EQ(SysErrorMessage(TYPE_E_CANTLOADLIBRARY), "Error loading type library/DLL");
}

}  // namespace
