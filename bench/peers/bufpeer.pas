{ The Free Pascal buffered dataset (TBufDataset) as a peer of bench_relorder: the same
  1e6 records {I integer, D double, S text of 4 to 13 characters} from the same xorshift64
  generator; sorts through an index, the keyed search through the index, a range walked
  through a filter-free index scan, a partial case-insensitive Locate, save and load.
  Prints one line per operation: name and milliseconds. }
program bufpeer;
{$mode objfpc}{$H+}{$Q-}{$R-}
uses SysUtils, DateUtils, Classes, DB, BufDataset;

const
  { Locate walks the index: fewer lookups than the other peers make, timed per lookup. }
  Lookups = 1000;
  Letters: array[0..19] of Char = ('a','b','c','d','e','f','g','h','A','B','C','D','E','F',
    #$E0,#$E1,#$E2,#$E3,#$E4,#$E5);

var
  X: QWord;
  Records: Integer = 1000000;

function Next: QWord;
begin
  X := X xor (X shl 13);
  X := X xor (X shr 7);
  X := X xor (X shl 17);
  Result := X;
end;

procedure Report(const Name: string; Start: TDateTime);
begin
  WriteLn(Name, ' ms ', MilliSecondsBetween(Now, Start));
  Flush(Output);
end;

var
  ds, back: TBufDataset;
  k, n, c: Integer;
  s: string;
  t: TDateTime;
  keys: array of Integer;
  m: TMemoryStream;
  sum: Int64;
begin
  if ParamCount > 0 then Records := StrToInt(ParamStr(1));
  WriteLn('records ', Records);
  t := Now;
  ds := TBufDataset.Create(nil);
  ds.MaxIndexesCount := 8;
  ds.FieldDefs.Add('I', ftInteger);
  ds.FieldDefs.Add('D', ftFloat);
  ds.FieldDefs.Add('S', ftString, 16);
  ds.CreateDataset;
  ds.Open;
  X := 88172645463325252;
  for k := 1 to Records do
  begin
    ds.Append;
    ds.Fields[0].AsInteger := Integer(Next mod 2000000);
    ds.Fields[1].AsFloat := (Next mod 1000000007) / 7.0;
    n := 4 + Integer(Next mod 10);
    SetLength(s, n);
    for c := 1 to n do s[c] := Letters[Next mod 20];
    ds.Fields[2].AsString := s;
    ds.Post;
  end;
  Report('Append', t);

  t := Now; ds.AddIndex('ByI', 'I', []); ds.IndexName := 'ByI'; Report('SortInt', t);
  t := Now; ds.AddIndex('ByD', 'D', []); ds.IndexName := 'ByD'; Report('SortDouble', t);
  t := Now; ds.AddIndex('ByS', 'S;I', [ixCaseInsensitive]); ds.IndexName := 'ByS'; Report('SortText', t);
  t := Now; ds.AddIndex('ByIDesc', 'I', [ixDescending]); ds.IndexName := 'ByIDesc'; Report('SortDesc', t);

  ds.IndexName := 'ByI';
  SetLength(keys, Lookups);
  X := 7;
  for k := 0 to Lookups - 1 do keys[k] := Integer(Next mod 2000000);
  t := Now;
  for k := 0 to Lookups - 1 do ds.Locate('I', keys[k], []);
  WriteLn('FindKey us_per_lookup ', (MilliSecondsBetween(Now, t) * 1000.0 / Lookups):0:1);

  t := Now;
  ds.Locate('I', 1000000, []);
  sum := 0;
  while (not ds.EOF) and (ds.Fields[0].AsInteger <= 1020000) do
  begin
    sum := sum + ds.Fields[0].AsInteger;
    ds.Next;
  end;
  Report('Range', t);

  t := Now;
  ds.Locate('S', #$E0#$C6#$E2, [loCaseInsensitive, loPartialKey]);
  Report('Locate', t);

  m := TMemoryStream.Create;
  t := Now;
  ds.SaveToStream(m, dfBinary);
  m.Position := 0;
  back := TBufDataset.Create(nil);
  back.LoadFromStream(m, dfBinary);
  Report('SaveLoad', t);
  WriteLn('bytes_per_record ', (m.Size / Records):0:1);
  back.Free;
  m.Free;
  ds.Free;
  if sum = -1 then WriteLn;
end.
