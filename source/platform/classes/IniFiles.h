// Ini files: TCustomIniFile (the reading and writing interface), TIniFile (every call goes
// to the file on disk, as the system's profile routines do) and TMemIniFile (the file is
// read once into memory and written back by UpdateFile).
//
// Files hold 1251 bytes; lines end with CR LF when written and with CR LF, LF or CR when
// read. Section and key names compare without case (Russian locale). A missing file reads
// as empty. TIniFile trims names and values and strips one pair of matching quotes around a
// value; lines starting with ';' are comments. A failed write raises EIniFileException.
//
// Several processes may share a file. A reader waits while another opener holds the file
// for writing; only a missing file reads as empty, a file that cannot be read raises
// EIniFileException (the next save would otherwise drop what it could not read). A save
// writes a temporary file of its own process beside the file, flushes it to disk and renames
// it over the file, so a reader meets the old text or the new one, and a failed or killed
// save leaves the old file. A TIniFile write holds the file against other savers from its
// read to its save, so two processes do not lose each other's changes.
#pragma once

#include <memory>

#include "platform/classes/Strings.h"

ZV_EXCEPTION(EIniFileException, Exception)

// The text of an ini file into Lines; false (Lines cleared) when there is no such file.
bool IniLoadText(const AnsiString& FileName, TStrings* Lines);
// Lines as the new text of the file, saved as the header says; waits while another saver
// holds the file and raises EIniFileException when the save fails.
void IniSaveText(const AnsiString& FileName, const TStrings* Lines);

class TCustomIniFile : public TObject {
public:
    ZV_CLASS(TCustomIniFile, TObject)
    explicit TCustomIniFile(const AnsiString& FileName) : fileName_(FileName) {}

    const AnsiString& FileName() const { return fileName_; }
    bool SectionExists(const AnsiString& Section) const;
    virtual AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                                  const AnsiString& Default) const = 0;
    virtual void WriteString(const AnsiString& Section, const AnsiString& Ident,
                             const AnsiString& Value) = 0;
    // Decimal, or hexadecimal after "0x" or "$"; Default when absent or not a number.
    virtual Integer ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                                Integer Default) const;
    virtual void WriteInteger(const AnsiString& Section, const AnsiString& Ident, Integer Value);
    // A number other than 0 is true.
    virtual bool ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const;
    virtual void WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value);
    // The key names of the section, in file order.
    virtual void ReadSection(const AnsiString& Section, TStrings* Strings) const = 0;
    virtual void ReadSections(TStrings* Strings) const = 0;
    // "name=value" lines of the section.
    virtual void ReadSectionValues(const AnsiString& Section, TStrings* Strings) const = 0;
    virtual void EraseSection(const AnsiString& Section) = 0;
    virtual void DeleteKey(const AnsiString& Section, const AnsiString& Ident) = 0;
    virtual void UpdateFile() = 0;
    bool ValueExists(const AnsiString& Section, const AnsiString& Ident) const;

protected:
    void SetFileName(const AnsiString& Value) { fileName_ = Value; }

private:
    AnsiString fileName_;
};

class TIniFile : public TCustomIniFile {
public:
    ZV_CLASS(TIniFile, TCustomIniFile)
    using TCustomIniFile::TCustomIniFile;

    AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                          const AnsiString& Default) const override;
    void WriteString(const AnsiString& Section, const AnsiString& Ident,
                     const AnsiString& Value) override;
    void ReadSection(const AnsiString& Section, TStrings* Strings) const override;
    void ReadSections(TStrings* Strings) const override;
    void ReadSectionValues(const AnsiString& Section, TStrings* Strings) const override;
    void EraseSection(const AnsiString& Section) override;
    void DeleteKey(const AnsiString& Section, const AnsiString& Ident) override;
    // Writes happen at once; nothing is pending.
    void UpdateFile() override {}
};

class TMemIniFile : public TCustomIniFile {
public:
    ZV_CLASS(TMemIniFile, TCustomIniFile)
    explicit TMemIniFile(const AnsiString& FileName);
    ~TMemIniFile() override;

    void Clear();
    // The whole ini text as lines ("[Section]", its lines, a blank line after each).
    void GetStrings(TStrings* List) const;
    // Replaces the contents by the ini text in List.
    void SetStrings(const TStrings* List);
    void Rename(const AnsiString& FileName, bool Reload);
    bool CaseSensitive() const;
    void SetCaseSensitive(bool Value);

    AnsiString ReadString(const AnsiString& Section, const AnsiString& Ident,
                          const AnsiString& Default) const override;
    void WriteString(const AnsiString& Section, const AnsiString& Ident,
                     const AnsiString& Value) override;
    void ReadSection(const AnsiString& Section, TStrings* Strings) const override;
    void ReadSections(TStrings* Strings) const override;
    void ReadSectionValues(const AnsiString& Section, TStrings* Strings) const override;
    void EraseSection(const AnsiString& Section) override;
    void DeleteKey(const AnsiString& Section, const AnsiString& Ident) override;
    // Writes the contents to the file.
    void UpdateFile() override;

private:
    void LoadValues();
    TStrings* AddSection(const AnsiString& Section);
    TStrings* SectionOf(const AnsiString& Section) const;

    std::unique_ptr<TStringList> sections_;  // objects: the TStringList of each section
};
