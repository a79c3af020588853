// The INF file subset a driver package uses, read the way SetupAPI reads it: sections in
// brackets, lines of "key = field, field" or of fields alone, ";" comments outside quotes,
// quoted fields with "" for a quote, a "\" at the end of a line continuing it, and %name%
// replaced from the [Strings] section ("%%" is a percent sign). Section names, keys and
// string names compare without regard to case. A UTF-16LE file (with its byte-order mark)
// is read too; characters beyond one byte become '?'.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

namespace t32posix {

struct InfLine {
  bool bHasKey = false;
  std::string strKey;
  std::vector<std::string> vFields;  // after the "=" when there is a key, else the whole line
  UINT uLineNumber = 0;              // 1-based, in the file
};

struct InfSection {
  std::string strName;
  std::vector<InfLine> vLines;
};

class CInfFile {
 public:
  // ERROR_SUCCESS, or the SetupAPI error of the first bad line with its number in
  // *puErrorLine: a line outside any section (ERROR_EXPECTED_SECTION_NAME), a section
  // header without its closing bracket (ERROR_BAD_SECTION_NAME_LINE), a NUL character or a
  // quote left open (ERROR_GENERAL_SYNTAX).
  DWORD Parse(const std::string& strText, UINT* puErrorLine);
  // Reads and parses a Linux file; ERROR_FILE_NOT_FOUND when it cannot be read.
  DWORD Load(const std::string& strLinuxPath, UINT* puErrorLine);

  const InfSection* Find(const std::string& strSection) const;
  // The first field of the first line with this key in a section; empty when missing.
  std::string Value(const std::string& strSection, const std::string& strKey) const;
  // TRUE when [Version] carries a Signature of a Windows 95 or NT style INF.
  bool IsWin4Style() const;
  // The models sections of [Manufacturer], each with the decorated variants a 64-bit x86
  // system looks at first ("Models.NTamd64", then "Models.NT", then "Models").
  std::vector<const InfSection*> ModelsSections() const;

 private:
  std::string Substitute(const std::string& strField) const;
  std::vector<InfSection> m_vSections;
};

}  // namespace t32posix
