// The converter's process handling, with a stand-in for soffice (a shell
// script taking the same command line) so that the tests need no LibreOffice
// and can make the converter hang.
#include "common/workbook/soffice_converter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/platform/process.h"
#include "common/workbook/table_file.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/workbook_kind.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

// Copies the input (the last argument) to OUTDIR/STEM.EXT, EXT from
// --convert-to; records HOME; with a first argument of "hang" it starts a
// helper of its own and waits for it.
constexpr const char* kStandIn = R"(#!/bin/sh
out=; ext=; for a in "$@"; do
  case "$prev" in --outdir) out=$a;; --convert-to) ext=${a%%:*};; esac; prev=$a; in=$a
done
echo "$HOME" > "$out/home"
case "$in" in *hang*) sleep 60 & echo $! > "$HANG_PID_FILE"; wait; exit 0;; esac
stem=$(basename "$in"); stem=${stem%.*}
cp "$in" "$out/$stem.$ext"
)";

class ConverterTest : public testing::ScratchFolderTest {
 protected:
  void SetUp() override {
    testing::ScratchFolderTest::SetUp();
    testing::WriteFile(Scratch("stand-in-soffice"), kStandIn);
    ::chmod(Scratch("stand-in-soffice").c_str(), 0755);
  }
  std::string StandIn() const { return Scratch("stand-in-soffice"); }
};

TEST_F(ConverterTest, ManyThreadsConvertAtOnceEachInItsOwnFolder) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<WorkbookStatus> results(kThreads);
  std::vector<std::string> outputs(kThreads), folders(kThreads);
  std::vector<std::unique_ptr<TempFolder>> work;
  for (int i = 0; i < kThreads; ++i) {
    testing::WriteFile(Scratch("book" + std::to_string(i) + ".xls"), "content " + std::to_string(i));
    work.push_back(std::make_unique<TempFolder>());
    std::string error;
    ASSERT_TRUE(work.back()->Create(error)) << error;
    folders[i] = work.back()->Path();
  }
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3 && results[i].ok(); ++round)
        results[i] = ConvertWorkbook(StandIn(), Scratch("book" + std::to_string(i) + ".xls"), "book", "xlsx", folders[i], outputs[i]);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i].ok()) << common::ToUtf8(results[i].message);
    EXPECT_EQ(testing::ReadFile(outputs[i]), "content " + std::to_string(i));
    // The prepared environment reached the child: its own HOME, nobody else's.
    EXPECT_EQ(testing::ReadFile(folders[i] + "/converted-xlsx/home"), folders[i] + "\n");
  }
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (Alive(pid) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !Alive(pid);
}

TEST_F(ConverterTest, HangingConverterIsEndedWithItsGroupAndItsProfileRemoved) {
  ::setenv("HANG_PID_FILE", Scratch("helper.pid").c_str(), 1);
  testing::WriteFile(Scratch("hang.xls"), "x");
  TempFolder work;
  std::string error, output;
  ASSERT_TRUE(work.Create(error));
  std::filesystem::create_directories(work.Path() + "/profile/user");
  WorkbookStatus status =
      ConvertWorkbook(StandIn(), Scratch("hang.xls"), "hang.xls", "xlsx", work.Path(), output, std::chrono::milliseconds(500));
  EXPECT_EQ(status.code, WorkbookError::kConverterFailed);
  EXPECT_NE(common::ToUtf8(status.message).find("“hang.xls”超时"), std::string::npos) << common::ToUtf8(status.message);
  EXPECT_FALSE(std::filesystem::exists(work.Path() + "/profile"));
  const pid_t helper = std::stoi(testing::ReadFile(Scratch("helper.pid")));
  EXPECT_TRUE(GoneWithin(helper, std::chrono::seconds(5))) << "the converter's helper outlived the time-out";
}

// What a signal handler does on Ctrl+C: the running converter and its helper
// end, its folder goes, and the waiting conversion returns a failure.
TEST_F(ConverterTest, EndingChildrenStopsARunningConversionAndRemovesItsFolder) {
  ::setenv("HANG_PID_FILE", Scratch("helper.pid").c_str(), 1);
  testing::WriteFile(Scratch("hang.xls"), "x");
  TempFolder work;
  std::string error, output;
  ASSERT_TRUE(work.Create(error));
  WorkbookStatus status;
  std::thread converting([&] { status = ConvertWorkbook(StandIn(), Scratch("hang.xls"), "hang.xls", "xlsx", work.Path(), output); });
  while (!std::filesystem::exists(Scratch("helper.pid")) || testing::ReadFile(Scratch("helper.pid")).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const pid_t helper = std::stoi(testing::ReadFile(Scratch("helper.pid")));
  common::EndChildrenNow();
  converting.join();
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(std::filesystem::exists(work.Path()));
  EXPECT_TRUE(GoneWithin(helper, std::chrono::seconds(5)));
}

// A file that is not a workbook of its kind never reaches the converter.
TEST_F(ConverterTest, FilesThatAreNotOfTheirKindAreRefusedBeforeConversion) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.xls", ""},
      {"text.xls", "1000000001,门,192.168.1.2\n"},
      {"zip.xls", "PK\x03\x04 an .xlsx named .xls"},
      {"ole.xlsx", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 an .xls named .xlsx"},
      {"empty.xlsx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(Scratch(c.name), c.bytes);
    TempFolder work;
    TableRows table;
    table.AddRow(1, 1, {u"stale"});
    WorkbookStatus status = ReadTableFile(Scratch(c.name), 5, WorkbookTools{StandIn(), &work}, table);
    EXPECT_EQ(status.code, WorkbookError::kNotWorkbook);
    EXPECT_NE(common::ToUtf8(status.message).find(c.name), std::string::npos) << common::ToUtf8(status.message);
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(work.Path().empty()) << "the converter was prepared for a file that is no workbook";
  }
}

// LibreOffice reads a file it cannot take as a workbook as text and hands
// back its lines as rows. A file that claims to be .xls is refused unless it
// is a compound file holding a workbook, before the converter is started
// (a stand-in here that answers any input with a sheet of rows).
TEST_F(ConverterTest, ClaimedXlsWithoutAWorkbookInsideIsRefusedBeforeAnyRowIsUsed) {
  testing::WriteZip(Scratch("rows.xlsx"),
                    testing::MinimalWorkbook({"<row><c t=\"inlineStr\"><is><t>garbage as a row</t></is></c></row>"}));
  testing::WriteFile(Scratch("text-import-soffice"),
                     "#!/bin/sh\nout=; for a in \"$@\"; do case \"$prev\" in --outdir) out=$a;; esac; prev=$a; in=$a; done\n"
                     "stem=$(basename \"$in\"); cp \"" + Scratch("rows.xlsx") + "\" \"$out/${stem%.*}.xlsx\"\n");
  ::chmod(Scratch("text-import-soffice").c_str(), 0755);

  const std::string real = testing::ReadFile(WORKBOOK_SOURCE_XLS);
  ASSERT_EQ(real.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  std::string renamed = real;  // a well-formed compound file whose only stream is not a workbook
  const std::string workbookName("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
  const std::size_t at = renamed.find(workbookName);
  ASSERT_NE(at, std::string::npos);
  renamed.replace(at, workbookName.size(), std::string("D\0a\0t\0a\0b\0o\0o\0k\0", 16));
  std::string random = real.substr(0, 8);
  std::uint32_t seed = 23;
  for (int i = 0; i < 8192; ++i) {
    seed = seed * 1103515245u + 12345u;
    random.push_back(static_cast<char>(seed >> 24));
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool workbook;
  } cases[] = {
      {"real.xls", real, true},
      {"random.xls", random, false},
      {"header-only.xls", real.substr(0, 512), false},
      {"no-workbook-stream.xls", renamed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(Scratch(c.name), c.bytes);
    TempFolder work;
    TableRows table;
    WorkbookStatus status = ReadTableFile(Scratch(c.name), 5, WorkbookTools{Scratch("text-import-soffice"), &work}, table);
    if (c.workbook) {
      EXPECT_TRUE(status.ok()) << common::ToUtf8(status.message);
      continue;
    }
    EXPECT_EQ(status.code, WorkbookError::kNotWorkbook);
    EXPECT_EQ(common::ToUtf8(status.message),
              "“" + std::string(c.name) + "”不是Excel 97-2003工作簿（.xls）或已损坏：文件里没有工作簿数据。");
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(work.Path().empty()) << "the converter was prepared for a file that holds no workbook";
  }
  // Every cut of a real workbook is judged without reading past the file.
  for (std::size_t n = 8; n < real.size(); n += 97) {
    testing::WriteFile(Scratch("cut.xls"), real.substr(0, n));
    (void)CheckWorkbookSignature(Scratch("cut.xls"), WorkbookKind::kXls, "cut.xls");
  }
}

}  // namespace
}  // namespace workbook
