// One screen (1280 x 800) of a grid over 10^6 records after a scroll to the middle: the
// grid over a static set beside Qt's QTableView over a model of the same rows, both painting
// the whole screen offscreen. Each side counts the records it fetches: the grid's set counts
// the record buffers it reads, the Qt model the rows its view asks for.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "grid/CoolGrid.h"
#include "package/Package.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/os/MessageLoop.h"
#include "relation/Statics.h"

namespace {

// Times a full repaint of one screen in the middle of a million rows, in our grid and in Qt's
// table view. CellText supplies the values for both: the static set stores them in advance, while
// the Qt model formats them whenever its view asks. The set and the model also keep counts, which
// become the counters beside the times. Both toolkits live in one process, so main starts and
// stops them in a fixed order.
constexpr int kRecords = 1000000, kWidth = 1280, kHeight = 800, kColumns = 8;
const char* const kTitles[kColumns] = {"N",      "Code",  "Name",    "Debit",
                                       "Credit", "Total", "Comment", "Flag"};

// The values of record i, as both sides show them.
std::string CellText(int Row, int Col) {
    char b[64];
    switch (Col) {
        case 0:
            std::snprintf(b, sizeof b, "%d", Row + 1);
            break;
        case 1:
            // Codes repeat after 100000 rows: row 123456 shows "A23456".
            std::snprintf(b, sizeof b, "A%05d", Row % 100000);
            break;
        case 2:
            std::snprintf(b, sizeof b, "Account %d", Row % 977);
            break;
        case 3:
        case 4:
        case 5:
            // The three amount columns differ only in the factor: row 1234 gives "7404.34" in
            // column 3 and "9872.34" in column 5. The largest product is below 8 million, so int
            // does not overflow.
            std::snprintf(b, sizeof b, "%d.%02d", (Row * (Col + 3)) % 10000, Row % 100);
            break;
        case 6:
            std::snprintf(b, sizeof b, "posting of %d", Row % 31);
            break;
        default:
            std::snprintf(b, sizeof b, "%d", Row % 2);
            break;
    }
    return b;
}

// A static set that counts the record buffers it fills.
class TCountingSet : public TStaticSet {
public:
    using TStaticSet::TStaticSet;
    // Counts from construction on, the fill included, so readers reset it or take a difference.
    long Fetched = 0;

protected:
    // Every record read through the set passes here. Only grOK counts, so attempts past either end
    // add nothing.
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override {
        const TGetResult r = TStaticSet::GetRecord(Buffer, GetMode, DoCheck);
        if (r == grOK) ++Fetched;
        return r;
    }
};

// Builds the filled set, the form and the grid, then performs the scroll once and records what it
// fetched. The set and the data source are members, so they outlive the form and grid that the
// destructor body deletes.
struct TZvScreen {
    TCountingSet ds{nullptr};
    TDataSource src{nullptr};
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;
    long FetchedByScroll = 0;

    TZvScreen() {
        for (int c = 0; c < kColumns; ++c) {
            // Columns 0 and 7 hold integers, the others strings of up to 20 characters.
            // AppendRecord below passes its values in this same order.
            TField* f = c == 0 || c == 7 ? static_cast<TField*>(new TIntegerField(&ds))
                                         : static_cast<TField*>(new TStringField(&ds));
            if (auto* s = dynamic_cast<TStringField*>(f)) s->SetSize(20);
            f->SetFieldName(kTitles[c]);
            f->SetDataSet(&ds);
        }
        ds.Open();
        // Holds back notifications to linked controls during the million appends; it must be
        // paired with EnableControls.
        ds.DisableControls();
        for (int i = 0; i < kRecords; ++i)
            ds.AppendRecord({Variant(i + 1), Variant(CellText(i, 1)), Variant(CellText(i, 2)),
                             Variant(CellText(i, 3)), Variant(CellText(i, 4)),
                             Variant(CellText(i, 5)), Variant(CellText(i, 6)), Variant(i % 2)});
        ds.First();
        ds.EnableControls();
        src.SetDataSet(&ds);
        form = new TForm(Application);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, kWidth, kHeight);
        grid = new TCoolGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, kWidth, kHeight);
        form->Show();
        grid->SetDataSource(&src);
        // Eight columns of 150 take 1200 of the 1280 pixels, so all of them are on screen.
        for (int c = 0; c < kColumns; ++c) grid->Columns()->GetColumn(c)->SetWidth(150);
        // Lets the first display finish, so that its reads happen before the counter is cleared.
        Application->ProcessMessages();
        ds.Fetched = 0;
        ds.SetRecNo(kRecords / 2);
        // Handles whatever the move has queued, so the reads it causes are in the counter before
        // it is saved.
        Application->ProcessMessages();
        FetchedByScroll = ds.Fetched;
    }
    // The grid lets go of the data source first; deleting the form then also deletes the grid,
    // which it owns.
    ~TZvScreen() {
        grid->SetDataSource(nullptr);
        delete form;
    }
};

class TQtModel : public QAbstractTableModel {
public:
    // Mutable because data() is const. The start values form an empty range, so the first row
    // asked for becomes both ends.
    mutable int MinRow = kRecords, MaxRow = -1;
    int rowCount(const QModelIndex& = QModelIndex()) const override { return kRecords; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return kColumns; }
    QVariant data(const QModelIndex& Index, int Role) const override {
        // For sizes, fonts, colours and other roles an empty value makes Qt use its defaults, and
        // such calls do not touch the row range.
        if (Role != Qt::DisplayRole) return QVariant();
        MinRow = std::min(MinRow, Index.row());
        MaxRow = std::max(MaxRow, Index.row());
        return QString::fromStdString(CellText(Index.row(), Index.column()));
    }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
        if (Role != Qt::DisplayRole) return QVariant();
        // Row headers count from 1, as the values in the first column do.
        return O == Qt::Horizontal ? QVariant(kTitles[Section]) : QVariant(Section + 1);
    }
};

// Built once, on first use: the fill is not measured.
std::unique_ptr<TZvScreen> zvScreen;

void Screen_zv(benchmark::State& state) {
    // The benchmark library may call this function several times with growing iteration counts;
    // the screen is kept between calls.
    if (!zvScreen) zvScreen = std::make_unique<TZvScreen>();
    TZvScreen* screen = zvScreen.get();
    HWND wnd = screen->grid->Handle();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    // The counter is not reset here, so reads from earlier calls have to be subtracted.
    const long before = screen->ds.Fetched;
    for (auto _ : state) {
        // A screen painted from scratch: no cached row looks.
        screen->grid->ClearDrawInfoCache(-1, -1);
        // The DC travels in wParam, so the grid paints into the bitmap, and SendMessage returns
        // only when the painting is done.
        SendMessage(wnd, WM_PAINT, WPARAM(dc), 0);
    }
    const int rows = screen->grid->DrawInfo().RowCount;
    state.counters["rows_shown"] = rows;
    state.counters["fetched_by_scroll"] = double(screen->FetchedByScroll);
    state.counters["fetched_per_paint"] = double(screen->ds.Fetched - before) / state.iterations();
    // Elapsed time over rows times iterations: 50 rows painted 100 times in one second give 0.2
    // ms.
    state.counters["time_per_row"] =
        benchmark::Counter(double(rows) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

void Screen_qt(benchmark::State& state) {
    state.SetLabel(
        "Qt's QTableView over a model of the same rows, painted offscreen; ours: the grid over a "
        "static set");
    TQtModel model;
    QTableView view;
    view.setModel(&model);
    // Fixed rows of 16 pixels, so the view never has to measure row contents.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setMinimumSectionSize(16);
    view.verticalHeader()->setDefaultSectionSize(16);
    view.horizontalHeader()->setDefaultSectionSize(150);
    view.resize(kWidth, kHeight);
    // Shown and scrolled before timing; handling the events lets the layout settle first.
    view.show();
    view.scrollTo(model.index(kRecords / 2, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Forgets the rows asked for during layout and scrolling, so the range covers the timed paints
    // only.
    model.MinRow = kRecords;
    model.MaxRow = -1;
    for (auto _ : state) {
        QPainter p(&image);
        view.render(&p);
    }
    // Both ends count: rows 500000 to 500047 make 48.
    const int rows = model.MaxRow - model.MinRow + 1;
    state.counters["rows_shown"] = rows;
    state.counters["time_per_row"] =
        benchmark::Counter(double(rows) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(Screen_zv)->Name("GridScreen_1280x800/zv")->Unit(benchmark::kMillisecond);
BENCHMARK(Screen_qt)->Name("GridScreen_1280x800/qt")->Unit(benchmark::kMillisecond);

// Qt picks its platform when QApplication is constructed, so the variable is set before that. The
// library's own start-up comes first and its shutdown last.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Initialize();
    InitForms();
    {
        // The inner block ends QApplication before our forms are shut down. It takes its own
        // options out of argv before the benchmark library parses the rest.
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    // Must come before DoneForms: left to static destruction, the form would be deleted after main
    // had already shut the library down.
    zvScreen.reset();
    DoneForms();
    Finalize();
    return 0;
}
