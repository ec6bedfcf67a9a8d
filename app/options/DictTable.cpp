/*
 * Turns a built-in text table of spelling dictionaries into rows and tracks for each row whether
 * it is installed and what the user wants done with it. The constructor parses the text,
 * ResetStates then sets the states from the dictionaries really present, and SetChecked records
 * wishes on top of that. HasChanges tells whether a wish is still open. Nothing is downloaded or
 * removed here; the states only describe the work.
 */
#include "app/options/DictTable.h"

#include "foundation/text/Spell.h"

#include <QStringList>

namespace
{
// Code shown; file base name; download code; state. Kept as text like the other tables the
// program ships.
const char* const DictTableText = "1;2;3;4\n"
                                  "af_ZA;af-ZA;za;0\n"
                                  "sq;sq;sq;0\n"
                                  "ar;ar;ar;0\n"
                                  "hy;hy_AM;am;0\n"
                                  "az;az-Latn-AZ;az;0\n"
                                  "be;be_BY;by;0\n"
                                  "bg;bg_BG;bg;0\n"
                                  "ca;ca;ca;0\n"
                                  "ro;roa-ES-val;val;0\n"
                                  "hr;hr_HR;hr;0\n"
                                  "cs;cs_CZ;cz;0\n"
                                  "da;da_DK;dk;0\n"
                                  "nl;nl_NL;nl;0\n"
                                  "en-AU;en-AU;au;0\n"
                                  "en-CA;en-CA;cn;0\n"
                                  "en_NZ;en_NZ;nz;0\n"
                                  "en_GB;en_GB;gb;0\n"
                                  "en_US;en_US;us;0\n"
                                  "et;et_EE;et;0\n"
                                  "fr;fr-classique;fr;0\n"
                                  "gl;gl;gl;0\n"
                                  "ka;ka-GE;ge;0\n"
                                  "de-AT;de-AT;at;0\n"
                                  "de-DE;de-DE;de;0\n"
                                  "de-CH;de-CH;ch;0\n"
                                  "el;el_GR;gr;0\n"
                                  "gu_IN;gu_IN;in;0\n"
                                  "he_IL;he_IL;il;0\n"
                                  "hi_IN;hi_IN;hi;0\n"
                                  "hu;hu_HU;hu;0\n"
                                  "is;is;is;0\n"
                                  "id;id;id;0\n"
                                  "ga;ga;ga;0\n"
                                  "it;it_IT;it;0\n"
                                  "ko-KR;ko-KR;ko;0\n"
                                  "ku-TR;ku-TR;ku;0\n"
                                  "lv;lv_LV;lv;0\n"
                                  "lt;lt;lt;0\n"
                                  "mk;mk-MK-Cyrl;mk;0\n"
                                  "mn;mn_MN;mn;0\n"
                                  "ne_NP;ne_NP;np;0\n"
                                  "nb_NO;nb_NO;nb;0\n"
                                  "nn_NO;nn_NO;no;0\n"
                                  "fa-IR;fa-IR;ir;0\n"
                                  "fa;Persian;pr;0\n"
                                  "pl;pl_PL;pl;0\n"
                                  "pt_BR;pt_BR;br;0\n"
                                  "pt_PT;pt_PT;pt;0\n"
                                  "pa-IN;pa-IN;pa;0\n"
                                  "ro;ro_RO;ro;0\n"
                                  "ru;ru_RU;ru;0\n"
                                  "sa_IN;sa_IN;sa;0\n"
                                  "gd-GB;gd-GB;gd;0\n"
                                  "Serbian (Cyr);sr-Cyrl;sc;0\n"
                                  "Serbian (Latinica);Srpski (Latinica);sr;0\n"
                                  "sk;sk_SK;sk;0\n"
                                  "sl;sl_SI;sl;0\n"
                                  "es-AR;es-AR;ag;0\n"
                                  "es-CL;es-CL;cl;0\n"
                                  "es_MX;es_MX;mx;0\n"
                                  "es_ES;es_ES;es;0\n"
                                  "sw_TZ;sw_TZ;tz;0\n"
                                  "sv;sv_SE;se;0\n"
                                  "tr;tr_TR;tr;0\n"
                                  "uk;uk_UA;ua;0\n"
                                  "uz;uz;uz;0\n"
                                  "vi;vi-DauCu;vi;0\n";
}

// The states read from the text are only a start and say nothing about this computer until
// ResetStates has run.
TDictTable::TDictTable()
{
  // The last line ends with a line break too, and skipping empty parts keeps that from giving an
  // empty row.
  const QStringList lines = QString::fromUtf8(DictTableText).split('\n', Qt::SkipEmptyParts);
  for (int i = 1; i < lines.size(); ++i)  // the first line is the header
  {
    const QStringList columns = lines[i].split(';');
    // A line with fewer than four columns is dropped without an error, so a row's index need not
    // match its line in the text. "hy;hy_AM;am;0" gives code "hy", file "hy_AM", download code
    // "am" and state 0.
    if (columns.size() >= 4)
      FRows.push_back({columns[0], columns[1], columns[2], TState(columns[3].toInt())});
  }
}

// The file name identifies a row; the code cannot, as "ro" stands in two rows, with the files
// "roa-ES-val" and "ro_RO". Case is ignored, and an unknown name gives -1, which must not be used
// as an index.
int TDictTable::IndexOfFile(const QString& fileName) const
{
  for (int i = 0; i < Count(); ++i)
    if (FRows[size_t(i)].FileName.compare(fileName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Some codes are already readable names, such as "Serbian (Cyr)". When the decoder answers
// "UNKNOWN" the code itself is shown, so the list has no unnamed entry.
QString TDictTable::DisplayName(int index) const
{
  const QString& code = Row(index).Code;
  const QString name = DecodeDictName(code);
  return name == QLatin1String("UNKNOWN") ? code : name;
}

// Overwrites every state, so pending downloads and removals are forgotten. Call it after the
// installed set has changed, not while the user's choices still have to be carried out.
void TDictTable::ResetStates(const TDictionaries& installed)
{
  for (TRow& row : FRows)
    row.State = installed.IndexOfDictionary(row.FileName) >= 0 ? dsInstalled : dsNotInstalled;
}

// Moves between two pairs of states: not installed and download, installed and remove. Unchecking
// an installed row marks it for removal, and checking it again restores installed instead of
// asking for a download. Setting a row to what it already shows matches no branch and changes
// nothing. The index is not checked and must be below Count().
void TDictTable::SetChecked(int index, bool checked)
{
  TState& state = FRows[size_t(index)].State;
  if (checked && state == dsNotInstalled)
    state = dsDownload;
  else if (checked && state == dsRemove)
    state = dsInstalled;
  else if (!checked && state == dsInstalled)
    state = dsRemove;
  else if (!checked && state == dsDownload)
    state = dsNotInstalled;
}

// Looks at the states alone, so a choice that was taken back no longer counts as a change.
bool TDictTable::HasChanges() const
{
  for (const TRow& row : FRows)
    if (row.State == dsRemove || row.State == dsDownload)
      return true;
  return false;
}
