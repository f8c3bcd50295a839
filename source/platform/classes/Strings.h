// TStrings and TStringList: lists of 1251 strings, each with an object slot.
//
// TStrings is the abstract list with the platform's text forms: Text (lines ended by CR LF;
// CR LF, LF and a lone CR all end a line when read), CommaText and DelimitedText (the
// platform's quoting: an item holding a character up to ' ', the quote or the delimiter is
// quoted, quotes doubled), Names/Values ("name=value" lines, names compared without case by
// the Russian locale). TStringList stores the strings, keeps them sorted on request with
// a duplicates rule, and announces changes through OnChanging/OnChange, held back between
// BeginUpdate and EndUpdate.
//
// Objects in the slots are not owned. Loading and saving a file reads and writes the bytes
// unchanged (1251); file names are 1251 and reach the OS as UTF-8.
#pragma once

#include <functional>
#include <vector>

#include "platform/classes/Persistent.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    ZV_CLASS(TStrings, TPersistent)
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    virtual Integer Add(const AnsiString& S);
    virtual Integer AddObject(const AnsiString& S, TObject* AObject);
    void Append(const AnsiString& S) { Add(S); }
    virtual void AddStrings(const TStrings* Strings);
    void Assign(const TPersistent* Source) override;
    // Streams the lines as one "Strings" value: the text with its line breaks.
    void DefineProperties(TFiler* Filer) override;
    void BeginUpdate();
    void EndUpdate();
    virtual void Clear() = 0;
    virtual void Delete(Integer Index) = 0;
    virtual void Insert(Integer Index, const AnsiString& S) = 0;
    virtual void InsertObject(Integer Index, const AnsiString& S, TObject* AObject);
    virtual void Exchange(Integer Index1, Integer Index2);
    virtual void Move(Integer CurIndex, Integer NewIndex);
    // Same count and the same strings, with case.
    bool Equals(const TStrings* Strings) const;
    virtual Integer IndexOf(const AnsiString& S) const;
    Integer IndexOfName(const AnsiString& Name) const;
    Integer IndexOfObject(const TObject* AObject) const;

    virtual void LoadFromFile(const AnsiString& FileName);
    virtual void SaveToFile(const AnsiString& FileName) const;
    // Reads the rest of Stream (from its position) as text.
    virtual void LoadFromStream(TStream* Stream);
    virtual void SaveToStream(TStream* Stream) const;

    Integer Count() const { return GetCount(); }
    Integer Capacity() const { return GetCapacity(); }
    void SetCapacity(Integer NewCapacity) { SetCapacityImpl(NewCapacity); }
    AnsiString Strings(Integer Index) const { return Get(Index); }
    void SetStrings(Integer Index, const AnsiString& S) { Put(Index, S); }
    AnsiString operator[](Integer Index) const { return Get(Index); }
    TObject* Objects(Integer Index) const { return GetObject(Index); }
    void SetObjects(Integer Index, TObject* AObject) { PutObject(Index, AObject); }
    // The part before the first separator, or "" when the line has none.
    AnsiString Names(Integer Index) const;
    AnsiString Values(const AnsiString& Name) const;
    // An empty value deletes the line.
    void SetValues(const AnsiString& Name, const AnsiString& Value);
    AnsiString ValueFromIndex(Integer Index) const;
    void SetValueFromIndex(Integer Index, const AnsiString& Value);

    AnsiString Text() const { return GetTextStr(); }
    void SetText(const AnsiString& Value) { SetTextStr(Value); }
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& Value);
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& Value);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char Value) { delimiter_ = Value; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char Value) { quoteChar_ = Value; }
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char Value) { nameValueSeparator_ = Value; }

    virtual AnsiString Get(Integer Index) const = 0;
    virtual Integer GetCount() const = 0;
    virtual TObject* GetObject(Integer Index) const;
    virtual void Put(Integer Index, const AnsiString& S);
    virtual void PutObject(Integer Index, TObject* AObject);

protected:
    virtual Integer GetCapacity() const { return GetCount(); }
    virtual void SetCapacityImpl(Integer) {}
    virtual AnsiString GetTextStr() const;
    virtual void SetTextStr(const AnsiString& Value);
    virtual void SetUpdateState(bool) {}
    // Three-way compare of two strings as this list compares them (IndexOf, Names).
    virtual Integer CompareStrings(const AnsiString& S1, const AnsiString& S2) const;
    [[noreturn]] static void Error(const char* Msg, Integer Data);
    Integer UpdateCount() const { return updateCount_; }

private:
    Integer updateCount_ = 0;
    char delimiter_ = ',';
    char quoteChar_ = '"';
    char nameValueSeparator_ = '=';
};

class TStringList;
using TStringListSortCompare =
    std::function<Integer(TStringList* List, Integer Index1, Integer Index2)>;

class TStringList : public TStrings {
public:
    ZV_CLASS(TStringList, TStrings)
    TStringList() = default;
    ~TStringList() override;

    Integer Add(const AnsiString& S) override;
    Integer AddObject(const AnsiString& S, TObject* AObject) override;
    void Clear() override;
    void Delete(Integer Index) override;
    void Exchange(Integer Index1, Integer Index2) override;
    // Binary search of a sorted list: true with the index of an equal string, else false
    // with the insertion point. Without dupAccept the first equal string met is taken.
    virtual bool Find(const AnsiString& S, Integer& Index) const;
    Integer IndexOf(const AnsiString& S) const override;
    void Insert(Integer Index, const AnsiString& S) override;
    void InsertObject(Integer Index, const AnsiString& S, TObject* AObject) override;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& Compare);

    AnsiString Get(Integer Index) const override;
    Integer GetCount() const override { return Integer(items_.size()); }
    TObject* GetObject(Integer Index) const override;
    void Put(Integer Index, const AnsiString& S) override;
    void PutObject(Integer Index, TObject* AObject) override;

    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();
    Integer GetCapacity() const override { return Integer(items_.capacity()); }
    void SetCapacityImpl(Integer NewCapacity) override;
    void SetUpdateState(bool Updating) override;
    Integer CompareStrings(const AnsiString& S1, const AnsiString& S2) const override;
    virtual void InsertItem(Integer Index, const AnsiString& S, TObject* AObject);

private:
    struct TStringItem {
        AnsiString FString;
        TObject* FObject;
    };
    void CheckIndex(Integer Index) const;
    void QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare);

    std::vector<TStringItem> items_;
    TDuplicates duplicates_ = dupIgnore;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};
