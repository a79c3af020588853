/*
 * Reads an INF file into an ordered list of sections, each holding its lines as an optional key
 * and a list of fields. Load reads the bytes and hands them to Parse, which narrows UTF-16LE text,
 * joins continued lines, drops comments and splits each line with SplitLine. Once every line is
 * read, Parse replaces %name% references from [Strings], so that section may come anywhere in the
 * file. Find, Value, IsWin4Style and ModelsSections then only read m_vSections, which is empty
 * after any failed parse.
 */
#include "inf_file.h"

#include <strings.h>

#include <fstream>
#include <sstream>

#include "kernel32.h"
#include "setupapi.h"

namespace t32posix {
namespace {

// Only spaces and tabs count as blanks; a string made of nothing else gives an empty string.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// UTF-16LE with a byte-order mark becomes one byte per character.
std::string NarrowIfWide(const std::string& strRaw) {
  // Needs the FF FE byte-order mark in the first two bytes, otherwise the text is returned
  // unchanged; a trailing odd byte is dropped, so FF FE 41 00 42 gives "A".
  if (strRaw.size() < 2 || (unsigned char)strRaw[0] != 0xFF || (unsigned char)strRaw[1] != 0xFE) return strRaw;
  std::string strText;
  for (size_t i = 2; i + 1 < strRaw.size(); i += 2) {
    unsigned nChar = (unsigned char)strRaw[i] | ((unsigned char)strRaw[i + 1] << 8);
    strText.push_back(nChar < 0x100 ? (char)nChar : '?');
  }
  return strText;
}

// Splits one logical line (comment already removed) into key and fields. FALSE when a
// quote is left open.
bool SplitLine(const std::string& strLine, InfLine* pLine) {
  std::vector<std::string> vParts;  // fields, with the key as the first part when found
  std::string strField;
  // bQuoted is true between quotes, bKey once the key's '=' has been consumed, bAnyQuote when the
  // current field had a quote, which keeps its inner blanks from being trimmed.
  bool bQuoted = false, bKey = false, bAnyQuote = false;
  auto finish = [&]() {
    // finish always pushes a part, so even an empty line yields one field and vParts is never
    // empty afterwards.
    vParts.push_back(bAnyQuote ? strField : Trim(strField));
    strField.clear();
    bAnyQuote = false;
  };
  for (size_t i = 0; i < strLine.size(); ++i) {
    char c = strLine[i];
    if (bQuoted) {
      if (c == '"') {
        if (i + 1 < strLine.size() && strLine[i + 1] == '"') {
          strField.push_back('"');
          ++i;
        } else {
          bQuoted = false;
        }
      } else {
        strField.push_back(c);
      }
    } else if (c == '"') {
      // Blanks before an opening quote are not part of the field.
      if (!bAnyQuote) strField = Trim(strField);
      bQuoted = bAnyQuote = true;
    } else if (c == '=' && !bKey && vParts.empty()) {
      bKey = true;
      finish();
    } else if (c == ',') {
      finish();
    } else if (!bAnyQuote || (c != ' ' && c != '\t')) {
      strField.push_back(c);
    }
  }
  if (bQuoted) return false;
  finish();
  pLine->bHasKey = bKey;
  if (bKey) {
    pLine->strKey = vParts[0];
    vParts.erase(vParts.begin());
  }
  // "key =" has one empty field, as SetupAPI counts it.
  pLine->vFields = vParts;
  return true;
}

}  // namespace

DWORD CInfFile::Parse(const std::string& strRaw, UINT* puErrorLine) {
  // Clearing first means a failed or repeated parse never keeps sections from an earlier call.
  m_vSections.clear();
  std::string strText = NarrowIfWide(strRaw);
  if (puErrorLine) *puErrorLine = 0;
  auto fail = [&](DWORD dwError, UINT uLine) {
    if (puErrorLine) *puErrorLine = uLine;
    m_vSections.clear();
    return dwError;
  };
  if (strText.find('\0') != std::string::npos) {
    size_t nAt = strText.find('\0');
    UINT uLine = 1;
    for (size_t i = 0; i < nAt; ++i) uLine += strText[i] == '\n';
    return fail(ERROR_GENERAL_SYNTAX, uLine);
  }
  std::istringstream in(strText);
  std::string strPhysical, strLogical;
  UINT uLine = 0, uStart = 0;
  while (std::getline(in, strPhysical)) {
    ++uLine;
    // Lines ending in CR LF lose the CR, so keys and fields never end in it.
    if (!strPhysical.empty() && strPhysical.back() == '\r') strPhysical.pop_back();
    // uStart stays at the first physical line of a continued line; errors and InfLine numbers
    // report that line.
    if (strLogical.empty()) uStart = uLine;
    // Remove the comment: a ';' outside quotes.
    bool bQuoted = false;
    size_t nCut = strPhysical.size();
    for (size_t i = 0; i < strPhysical.size(); ++i) {
      // A ';' between quotes is part of the text; only one outside quotes starts a comment.
      if (strPhysical[i] == '"') bQuoted = !bQuoted;
      if (strPhysical[i] == ';' && !bQuoted) {
        nCut = i;
        break;
      }
    }
    std::string strPart = Trim(strPhysical.substr(0, nCut));
    // The backslash is removed and the next line is appended directly after its own trimming, so
    // "a,\" then "b" join into "a,b".
    if (!strPart.empty() && strPart.back() == '\\') {
      strPart.pop_back();
      strLogical += strPart;
      continue;
    }
    strLogical += strPart;
    std::string strLine = Trim(strLogical);
    strLogical.clear();
    if (strLine.empty()) continue;
    if (strLine[0] == '[') {
      // Text after the closing bracket is ignored.
      size_t nClose = strLine.find(']');
      if (nClose == std::string::npos) return fail(ERROR_BAD_SECTION_NAME_LINE, uStart);
      InfSection section;
      section.strName = Trim(strLine.substr(1, nClose - 1));
      m_vSections.push_back(section);
      continue;
    }
    if (m_vSections.empty()) return fail(ERROR_EXPECTED_SECTION_NAME, uStart);
    InfLine line;
    line.uLineNumber = uStart;
    if (!SplitLine(strLine, &line)) return fail(ERROR_GENERAL_SYNTAX, uStart);
    m_vSections.back().vLines.push_back(line);
  }
  // String substitution everywhere but in [Strings] itself.
  for (InfSection& section : m_vSections) {
    if (SameText(section.strName, "Strings")) continue;
    for (InfLine& line : section.vLines) {
      line.strKey = Substitute(line.strKey);
      for (std::string& field : line.vFields) field = Substitute(field);
    }
  }
  return ERROR_SUCCESS;
}

DWORD CInfFile::Load(const std::string& strLinuxPath, UINT* puErrorLine) {
  // Binary mode keeps CR bytes and the byte-order mark for Parse to handle.
  std::ifstream file(strLinuxPath, std::ios::binary);
  if (!file) {
    m_vSections.clear();
    if (puErrorLine) *puErrorLine = 0;
    return ERROR_FILE_NOT_FOUND;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str(), puErrorLine);
}

// With duplicate section names the first one wins.
const InfSection* CInfFile::Find(const std::string& strSection) const {
  for (const InfSection& section : m_vSections)
    if (SameText(section.strName, strSection)) return &section;
  return nullptr;
}

std::string CInfFile::Value(const std::string& strSection, const std::string& strKey) const {
  const InfSection* pSection = Find(strSection);
  if (!pSection) return std::string();
  for (const InfLine& line : pSection->vLines)
    if (line.bHasKey && SameText(line.strKey, strKey) && !line.vFields.empty()) return line.vFields[0];
  return std::string();
}

bool CInfFile::IsWin4Style() const {
  std::string strSignature = Value("Version", "Signature");
  return SameText(strSignature, "$Windows NT$") || SameText(strSignature, "$Chicago$") ||
         SameText(strSignature, "$Windows 95$");
}

std::vector<const InfSection*> CInfFile::ModelsSections() const {
  std::vector<const InfSection*> vModels;
  const InfSection* pManufacturer = Find("Manufacturer");
  if (!pManufacturer) return vModels;
  for (const InfLine& line : pManufacturer->vLines) {
    // Field 0 is the models section's base name and the later fields are its decorations; a line
    // with an empty base name is skipped.
    if (line.vFields.empty() || line.vFields[0].empty()) continue;
    const std::string& strBase = line.vFields[0];
    const InfSection* pChosen = nullptr;
    // Decorations are tried in field order, so "Models, NT, NTamd64" with both sections present
    // picks Models.NT.
    for (size_t i = 1; i < line.vFields.size() && !pChosen; ++i)
      if (SameText(line.vFields[i], "NTamd64") || SameText(line.vFields[i], "NT"))
        pChosen = Find(strBase + "." + line.vFields[i]);
    // A base section that does not exist either is left out of the result.
    if (!pChosen) pChosen = Find(strBase);
    if (pChosen) vModels.push_back(pChosen);
  }
  return vModels;
}

std::string CInfFile::Substitute(const std::string& strField) const {
  if (strField.find('%') == std::string::npos) return strField;
  const InfSection* pStrings = Find("Strings");
  std::string strOut;
  for (size_t i = 0; i < strField.size(); ++i) {
    size_t nEnd;
    // A '%' with no later '%' is copied as it stands, so "50%" stays "50%".
    if (strField[i] != '%' || (nEnd = strField.find('%', i + 1)) == std::string::npos) {
      strOut.push_back(strField[i]);
      continue;
    }
    std::string strName = strField.substr(i + 1, nEnd - i - 1);
    // "%%" has an empty name and gives one '%': "100%%" becomes "100%".
    if (strName.empty()) {
      strOut.push_back('%');
    } else {
      bool bFound = false;
      if (pStrings)
        for (const InfLine& line : pStrings->vLines)
          if (!bFound && line.bHasKey && SameText(line.strKey, strName) && !line.vFields.empty()) {
            strOut += line.vFields[0];
            bFound = true;
          }
      // An unknown name stays as written, percent signs included.
      if (!bFound) strOut += "%" + strName + "%";
    }
    // Moves to the closing '%', and the loop's ++i steps past it.
    i = nEnd;
  }
  return strOut;
}

}  // namespace t32posix
