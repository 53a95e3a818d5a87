/*
 * Makes up the areas and file records of a demo from fixed word lists and a seeded generator.
 * MakeAreas repeats a table of templates, numbering the later rounds. DemoFileMaker::Next picks an
 * area, takes that area's next serial, fills a record through the Make methods and last chooses
 * the directory from the serial. Names depend on area and serial alone, while the other varied
 * fields draw from the shared random_. An added or removed draw therefore changes the records that
 * follow for the same seed.
 */
#include "tools/mkdemo/demo_content.h"

#include <array>
#include <cctype>
#include <string_view>

namespace mkdemo {
namespace {

// The pattern for one area in each round of MakeAreas. Drive C marks a local area, any other
// letter a CD-ROM.
struct AreaTemplate {
  std::string_view name;
  std::string_view dir;  // at most 6 characters, so that a cycle number fits 8.3
  char drive;
};

// Local and CD-ROM entries are mixed, so that a demo of three areas already has both kinds. The
// order fixes the area numbers.
constexpr AreaTemplate kAreaTemplates[] = {
    {"General Utilities", "UTILS", 'C'},
    {"Communications", "COMM", 'C'},
    {"SimTel CD - MSDOS Games", "SIMGAM", 'D'},
    {"Games - Arcade & Action", "ARCADE", 'C'},
    {"SimTel CD - Graphics", "SIMGRF", 'D'},
    {"Sysop Utilities", "SYSOP", 'C'},
    {"Hobbes OS/2 CD - Applications", "OS2APP", 'E'},
    {"Windows 3.1 Programs", "WIN31", 'C'},
    {"SimTel CD - Disk Utilities", "SIMDSK", 'D'},
    {"Programming - C and C++", "CPROG", 'C'},
    {"Music & Sound Files", "SOUND", 'F'},
    {"Programming - Pascal", "PASCAL", 'C'},
    {"Hobbes OS/2 CD - Drivers", "OS2DRV", 'E'},
    {"Business & Finance", "BUSINS", 'C'},
    {"GIF Images - Nature", "GIFNAT", 'F'},
    {"Educational Software", "EDUCAT", 'C'},
    {"Text Files & E-Zines", "TEXTS", 'G'},
    {"Ham Radio", "HAM", 'C'},
    {"Desktop Publishing", "DTP", 'D'},
    {"Virus Scanners", "VIRUS", 'C'},
    {"Shareware Hall of Fame", "HALLFM", 'G'},
    {"Fonts - TrueType & ATM", "FONTS", 'E'},
    {"Uploads Awaiting Approval", "NEWUP", 'C'},
    {"Amiga Archives", "AMIGA", 'G'},
};

// Three or four characters each: MakeName adds four more, and the sum must stay within the 8 of an
// 8.3 name.
constexpr std::string_view kStems[] = {
    "DOOM", "PKZ",  "QED",  "TLX",  "ARJ",  "TETR", "WOLF", "NORT", "MSKR", "SCAN",
    "GIF",  "VGA",  "SND",  "MOD",  "BBS",  "DOOR", "QWK",  "FAX",  "ZMOD", "TERM",
    "CHES", "GOLF", "TAX",  "CALC", "EDIT", "FONT", "PAS",  "CPP",  "ASM",  "LIB",
    "DISK", "CACH", "MENU", "DRV",  "OS2",  "WIN",  "HAM",  "MAP",  "STAR", "SPAC",
    "KID",  "MATH", "BIBL", "CAD",  "DTP",  "ZINE", "JOKE", "NEWS", "SYS",  "UTIL",
};

// ZIP stands three times among the ten so that it comes up more often than the others.
constexpr std::string_view kExtensions[] = {"ZIP", "ZIP", "ZIP", "ARJ", "LZH",
                                            "EXE", "TXT", "GIF", "ZOO", "ARC"};

constexpr std::string_view kUploaders[] = {
    "SYSOP",        "JOHN SMITH",  "MARY JONES",   "CD-ROM",    "ALAN TURING",
    "GRACE HOPPER", "BOB WALLACE", "JIM BUTTON",   "PHIL KATZ", "THE LIBRARIAN",
    "RON KRAMER",   "SUE DAVIS",   "FIDONET FEED", "PATTY LEE", "ED MORGAN",
};

constexpr std::string_view kAdjectives[] = {
    "Fast",       "Tiny",    "Shareware", "Freeware",   "Improved", "Classic",
    "Powerful",   "Simple",  "Complete",  "Network",    "Colour",   "Menu-driven",
    "Registered", "Updated", "Portable",  "Multi-node",
};

constexpr std::string_view kThings[] = {
    "file manager",   "archive utility",   "terminal program", "BBS door game", "text editor",
    "disk cache",     "virus scanner",     "GIF viewer",       "MOD player",    "font pack",
    "tax calculator", "chess engine",      "QWK mail reader",  "menu system",   "screen saver",
    "Pascal library", "C++ class library", "space shooter",    "spreadsheet",   "address book",
};

constexpr std::string_view kSentences[] = {
    "Runs on any PC with 640K of memory and a hard disk.",
    "Supports VGA, EGA and Hercules displays.",
    "Includes full source code and documentation.",
    "Registration brings a printed manual and free upgrades.",
    "Works under DESQview, Windows and OS/2 sessions.",
    "New in this release: faster indexing and mouse support.",
    "Tested on networks with up to 250 nodes.",
    "Requires a Hayes compatible modem for the online features.",
    "Sysops may distribute this archive freely on their boards.",
    "Uploaded from the CD-ROM collection by the librarian.",
    "Fixes the bugs reported by users of the previous version.",
    "Configuration is done through a simple full-screen menu.",
};

constexpr std::string_view kKeywords[] = {
    "UTILITY", "GAME", "DOOR",   "GRAPHICS", "SOUND", "EDITOR", "ARCHIVE",  "VIRUS",
    "WINDOWS", "OS2",  "PASCAL", "CPP",      "FONTS", "HAM",    "BUSINESS", "SHAREWARE",
};

// The length comes from the array's type, so a list can grow or shrink without a change here. It
// must not be empty.
template <typename T, std::size_t N>
const T& Pick(const T (&list)[N], DemoRandom& random) {
  return list[random.Below(N)];
}

// A mix of two numbers, independent of the order in which files are made.
uint64_t Mix(uint64_t a, uint64_t b) {
  // A generator of its own, used for one number, so random_ does not advance and the same pair
  // gives the same result again.
  DemoRandom r(a * 0x100000001B3ull ^ (b + 0x9E3779B97F4A7C15ull));
  return r.Next();
}

// Fills the text from the right and pads with '0': 46 in four digits leaves 10 ('A'), then 1,
// giving "001A". The value must not be negative; what does not fit in the digits is dropped from
// the front.
std::string Base36(int value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
    value /= 36;
  }
  return text;
}

std::string FourDigits(int value) {
  // The remainder keeps the text to four characters, without which the padding length below would
  // underflow. 12 gives "0012" and 10000 starts again at "0000".
  std::string text = std::to_string(value % 10000);
  return std::string(4 - text.size(), '0') + text;
}

}  // namespace

std::vector<DemoArea> MakeAreas(int count) {
  std::vector<DemoArea> areas;
  constexpr int kTemplates = static_cast<int>(std::size(kAreaTemplates));
  for (int i = 0; i < count; ++i) {
    const AreaTemplate& t = kAreaTemplates[i % kTemplates];
    // With 24 templates, i = 24 begins the second round: "General Utilities 2" in
    // C:\FILES\UTILS2\.
    int cycle = i / kTemplates;
    DemoArea area;
    area.name = std::string(t.name);
    std::string dir(t.dir);
    if (cycle > 0) {
      std::string number = std::to_string(cycle + 1);
      std::string suffix = " " + number;
      // Room is made for the number within 30 characters, so "Hobbes OS/2 CD - Applications"
      // becomes "Hobbes OS/2 CD - Application 2".
      area.name = area.name.substr(0, 30 - suffix.size()) + suffix;
      // Up to kMaxAreas the number has at most two digits (1999 / 24 + 1 = 84), so a six-letter
      // directory is not cut and the paths stay distinct.
      dir = dir.substr(0, 8 - number.size()) + number;
    }
    area.drive = t.drive;
    area.cd_rom = t.drive != 'C';
    area.path = area.cd_rom ? std::string(1, t.drive) + ":\\" + dir + "\\"
                            : std::string("C:\\FILES\\") + dir + "\\";
    areas.push_back(area);
  }
  return areas;
}

// Keeps a reference to the list, which must outlive the maker, keep its size and not be empty.
DemoFileMaker::DemoFileMaker(const std::vector<DemoArea>& areas, uint64_t seed)
    : areas_(areas), random_(seed), files_in_area_(areas.size(), 0) {}

std::string DemoFileMaker::MakeName(int area, int serial) {
  // Areas count from 1 here, so the 0 in the stem's shared case below belongs to no area.
  uint64_t mix = Mix(static_cast<uint64_t>(area), static_cast<uint64_t>(serial));
  // The stem depends on the serial alone in one case of 40, so that the same
  // name turns up in several areas.
  uint64_t stem_mix = (mix % 40 == 0) ? Mix(0, static_cast<uint64_t>(serial)) : mix >> 8;
  std::string_view stem = kStems[stem_mix % std::size(kStems)];
  std::string_view extension = kExtensions[(mix >> 20) % std::size(kExtensions)];
  // The serial is scrambled (a bijection modulo 36^4) so that names do not
  // arrive in sorted order: the keyword index's word trees stay bushy.
  constexpr int64_t kCodes = 36 * 36 * 36 * 36;
  // 64-bit, because from serial 2148 on the product no longer fits a 32-bit int. Serial 0 gives
  // 777777, "GO4X"; serial 1 gives 98164, "23QS". The code is the same in every area, so two areas
  // share a name when stem and extension agree too.
  int code = static_cast<int>((int64_t{serial} * 1000003 + 777777) % kCodes);
  return std::string(stem) + Base36(code, 4) + "." + std::string(extension);
}

std::string DemoFileMaker::MakeDescription() {
  std::string text = std::string(Pick(kAdjectives, random_)) + " " +
                     std::string(Pick(kThings, random_)) + ", version " +
                     std::to_string(random_.Between(1, 6)) + "." +
                     std::to_string(random_.Between(0, 99));
  if (random_.Chance(50)) text += ". " + std::string(Pick(kSentences, random_));
  // An added sentence may be cut in the middle of a word to keep to 75 characters.
  return text.substr(0, 75);
}

std::string DemoFileMaker::MakeLongText() {
  // Now and then the longest text a record holds (a five-section chain).
  std::size_t target =
      random_.Chance(8) ? common::kLongTextMax : static_cast<std::size_t>(random_.Between(60, 900));
  std::string text;
  // Sentences are added until the target is reached or passed, and the cut below then makes the
  // length exact, even within a sentence.
  while (text.size() < target) {
    if (!text.empty()) text += "\r\n";
    text += Pick(kSentences, random_);
  }
  return text.substr(0, target);
}

// One draw below 100 picks the class: 60 in 100 are small, 30 medium, 9 large and 1 a disc image.
// All limits fit the signed 32-bit size.
int32_t DemoFileMaker::MakeSize() {
  uint32_t kind = random_.Below(100);
  if (kind < 60) return static_cast<int32_t>(random_.Between(300, 200000));
  if (kind < 90) return static_cast<int32_t>(random_.Between(200000, 2000000));
  if (kind < 99) return static_cast<int32_t>(random_.Between(2000000, 20000000));
  return static_cast<int32_t>(random_.Between(100000000, 650000000));  // disc images
}

// Half of the files have 20 downloads or fewer, and 3 in 100 reach up to 65535, the most the
// 16-bit count holds.
uint16_t DemoFileMaker::MakeDownloads() {
  uint32_t kind = random_.Below(100);
  if (kind < 50) return static_cast<uint16_t>(random_.Between(0, 20));
  if (kind < 85) return static_cast<uint16_t>(random_.Between(20, 500));
  if (kind < 97) return static_cast<uint16_t>(random_.Between(500, 5000));
  return static_cast<uint16_t>(random_.Between(5000, 65535));
}

DemoFile DemoFileMaker::Next() {
  // Areas get files unevenly: the first ones of each kind are the busy ones.
  int count = static_cast<int>(areas_.size());
  int a = static_cast<int>(random_.Below(static_cast<uint32_t>(count)));
  // Halving moves the choice into the lower half of the list: of 24 areas, 17 becomes 8.
  if (random_.Chance(40)) a = a / 2;
  // The serial is used up here even if the caller's database later refuses the record.
  int serial = files_in_area_[static_cast<std::size_t>(a)]++;
  const DemoArea& area = areas_[static_cast<std::size_t>(a)];

  DemoFile file;
  common::FileRecord& r = file.record;
  // Records number areas from 1, the vectors here from 0.
  r.SetArea(static_cast<int16_t>(a + 1));
  r.SetName(MakeName(a + 1, serial));
  // Drawn before the record's size, because a stale size is chosen between 0 and this one.
  file.disk_size = MakeSize();
  file.on_disk = !random_.Chance(3);
  // Some records are stale: the file changed on disk since it was catalogued.
  r.SetSize(random_.Chance(15) ? static_cast<int32_t>(random_.Between(0, file.disk_size))
                               : file.disk_size);
  // Days of 1990 to 1996, any second of the day.
  r.SetDate(static_cast<uint16_t>(random_.Between(32872, 35428)));
  r.SetTime(static_cast<int32_t>(random_.Between(0, 86399)));
  r.SetSortText(Pick(kUploaders, random_));
  r.SetSortNumber(static_cast<int32_t>(random_.Between(0, 99999)));
  r.SetText(MakeDescription());
  r.SetDownloads(MakeDownloads());
  int keywords = static_cast<int>(random_.Below(5));
  // The slots are filled from 0 without gaps, with up to 4 words; the same word may come twice.
  for (int k = 0; k < keywords; ++k) r.SetKeyword(k, Pick(kKeywords, random_));
  if (random_.Chance(25)) {
    std::string long_text = MakeLongText();
    r.SetLongText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(long_text.data()),
                                           long_text.size()));
  }

  if (!area.cd_rom && serial < kFilesPerDirectory) {
    file.directory = area.path;  // the area's own directory: no path in the record
  } else {
    // A local area has used its first 250 serials in its own directory, so its groups start one
    // later: serial 600 goes to PART0001 there, but to DISK0002 on a CD-ROM.
    int group = area.cd_rom ? serial / kFilesPerDirectory : serial / kFilesPerDirectory - 1;
    file.directory = area.path + (area.cd_rom ? "DISK" : "PART") + FourDigits(group) + "\\";
    std::string stored = file.directory;
    // Only the record's copy gets the lower-case letter; file.directory keeps the form under which
    // the file is created.
    if (area.cd_rom && random_.Chance(2)) {
      stored[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(stored[0])));
    }
    r.SetPath(stored);
  }
  return file;
}

}  // namespace mkdemo
