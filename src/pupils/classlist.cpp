/*
 * Reads, checks and writes the class list as CSV, and keeps the rules for names, pictures and ids.
 * readClassList drops a byte-order mark and checks that the text is UTF-8. It then splits the text
 * into rows, maps the header's columns, reads each later row into a pupil and checks the rows
 * together. Every problem is kept with its line, and any problem at all leaves the list with no
 * pupils. A list with no problem keeps ids and pictures known from a previous list, gets ids made
 * for the rest, and gives each pupil without a picture a free one of their class.
 */
#include "classlist.h"

#include "pictures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace pupils {

namespace {

constexpr std::size_t kMaxNameLength = 24; // characters; a first name, not a full name

// ---- UTF-8 ----------------------------------------------------------------

// Whether `text` is well-formed UTF-8; counts its characters on the way.
bool isUtf8(std::string_view text, std::size_t *characters = nullptr)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t code = 0;
        // The lead byte tells how many continuation bytes follow and gives the top bits of the
        // code point. A stray continuation byte, or a byte from 0xF8 up, is rejected.
        if (byte < 0x80) {
            code = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            code = byte & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit in the text: a two-byte lead at the very last byte ends it
        // too soon.
        if (i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::array<std::uint32_t, 4> kLeast{0, 0x80, 0x800, 0x10000};
        // Overlong forms are refused: C0 80 decodes to 0, below the least two-byte value 0x80.
        // Values past 0x10FFFF and UTF-16 surrogates are refused too.
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    if (characters)
        *characters = count;
    return true;
}

bool hasControlCharacter(std::string_view text)
{
    // Only single bytes are tested. That is enough in UTF-8, where every byte of a multibyte
    // character is 0x80 or more.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// ---- CSV ------------------------------------------------------------------

struct Row
{
    int line = 0;
    std::vector<std::string> fields;
};

// Splits CSV into rows (quotes as RFC 4180 has them), keeping the line each
// row starts on. Rows that are wholly empty are left out.
std::vector<Row> splitRows(std::string_view csv, std::vector<ListProblem> &problems)
{
    std::vector<Row> rows;
    Row row{1, {}};
    std::string field;
    bool quoted = false;
    bool fieldWasQuoted = false;
    int line = 1;
    // The next row starts on the line the newline moved to, because line is raised before endRow
    // runs. A row holding one empty field is a blank line and is dropped.
    const auto endRow = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
        fieldWasQuoted = false;
        const bool empty = row.fields.size() == 1 && row.fields[0].empty();
        if (!empty)
            rows.push_back(std::move(row));
        row = Row{line, {}};
    };
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // A newline inside quotes belongs to the field but still moves the line count on,
                // so later problems name the right line.
                if (c == '\n')
                    ++line;
                field += c;
            }
        } else if (c == '"' && std::all_of(field.begin(), field.end(), isBlank) && !fieldWasQuoted) {
            field.clear();
            quoted = fieldWasQuoted = true;
        } else if (c == ',') {
            row.fields.push_back(std::move(field));
            field.clear();
            fieldWasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')
                ++i;
            ++line;
            endRow();
        } else {
            field += c;
        }
    }
    // An unclosed quote is reported at the line its row began on, and that row is not kept. A last
    // row with no newline after it is ended here.
    if (quoted)
        problems.push_back({row.line, "علامة اقتباس \" لا تُغلق حتى نهاية الملف"});
    else if (!field.empty() || !row.fields.empty())
        endRow();
    return rows;
}

// ---- the header -----------------------------------------------------------

enum class Column { Id, Name, Picture, Class };

std::optional<Column> columnNamed(const std::string &title)
{
    static const std::map<std::string, Column> names = {
        {"id", Column::Id},           {"المعرف", Column::Id},
        {"name", Column::Name},       {"الاسم", Column::Name},
        {"picture", Column::Picture}, {"الصورة", Column::Picture},
        {"class", Column::Class},     {"الصف", Column::Class},
    };
    std::string key = tidyName(title);
    // Only ASCII letters are lowered, so NAME and Name both match name. Arabic titles must match
    // as they are, after their blanks are tidied.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const auto found = names.find(key);
    return found == names.end() ? std::nullopt : std::optional<Column>(found->second);
}

using Columns = std::map<Column, std::size_t>;

std::optional<Columns> readHeader(const Row &header, std::vector<ListProblem> &problems)
{
    Columns columns;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const auto column = columnNamed(header.fields[i]);
        if (!column) {
            problems.push_back({header.line, "عمود غير معروف «" + header.fields[i]
                                                 + "»؛ الأعمدة هي name وpicture وclass"});
            return std::nullopt;
        }
        // A column named twice, in either language, fails the whole header.
        if (!columns.emplace(*column, i).second) {
            problems.push_back({header.line, "العمود «" + header.fields[i] + "» مكرر"});
            return std::nullopt;
        }
    }
    // Only the name column is needed; id, picture and class may be left out and then read as
    // empty.
    if (!columns.contains(Column::Name)) {
        problems.push_back({header.line, "السطر الأول لا يسمّي عمود name (الاسم)"});
        return std::nullopt;
    }
    return columns;
}

// ---- the rows -------------------------------------------------------------

std::string field(const Row &row, const Columns &columns, Column column)
{
    const auto found = columns.find(column);
    if (found == columns.end() || found->second >= row.fields.size())
        return {};
    return row.fields[found->second];
}

// A picture given by its key or by its Arabic name; empty for none.
std::optional<std::string> pictureKey(const std::string &given)
{
    const std::string text = tidyName(given);
    // Empty means no picture yet, which givePictures fills in later; nullopt means the text names
    // no picture.
    if (text.empty())
        return std::string{};
    for (const PictureName &picture : pictureNames()) {
        if (picture.key == text || picture.arabic == text)
            return std::string(picture.key);
    }
    return std::nullopt;
}

struct ReadRow
{
    Pupil pupil;
    int line = 0;
};

std::optional<ReadRow> readRow(const Row &row, const Columns &columns, std::vector<ListProblem> &problems)
{
    const auto problem = [&](std::string message) {
        problems.push_back({row.line, std::move(message)});
        return std::nullopt;
    };
    // Example: a header of three columns and a row of four fields gives a problem on that row's
    // line, and the row is not read.
    if (row.fields.size() != columns.size())
        return problem("في السطر " + std::to_string(row.fields.size()) + " حقول، والسطر الأول "
                       + std::to_string(columns.size()));
    ReadRow read;
    read.line = row.line;
    Pupil &pupil = read.pupil;
    pupil.name = tidyName(field(row, columns, Column::Name));
    pupil.classLabel = tidyName(field(row, columns, Column::Class));
    pupil.id = tidyName(field(row, columns, Column::Id));
    // No classmates are passed, so only the name's form is checked here; names repeated in a class
    // are found by checkTogether.
    if (const std::string why = checkNewName(pupil.name, {}); !why.empty())
        return problem(why);
    if (hasControlCharacter(pupil.classLabel))
        return problem("في اسم الصف حرف تحكّم");
    // An empty id is allowed, and is filled in only after the whole list is found good.
    if (!pupil.id.empty() && !isPupilId(pupil.id))
        return problem("المعرف «" + pupil.id + "» ليس معرفًا صالحًا");
    const auto picture = pictureKey(field(row, columns, Column::Picture));
    if (!picture)
        return problem("لا توجد صورة باسم «" + tidyName(field(row, columns, Column::Picture)) + "»");
    pupil.picture = *picture;
    return read;
}

std::string foldedName(std::string_view name)
{
    std::string folded = tidyName(name);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return folded;
}

// Two pupils of one class may share neither a name nor a picture; no two
// pupils anywhere may share an id.
void checkTogether(const std::vector<ReadRow> &rows, std::vector<ListProblem> &problems)
{
    std::map<std::pair<std::string, std::string>, int> names;    // (class, name) -> line
    std::map<std::pair<std::string, std::string>, int> pictures; // (class, picture) -> line
    std::map<std::string, int> ids;
    std::map<std::string, std::size_t> sizes;
    for (const ReadRow &row : rows) {
        const Pupil &p = row.pupil;
        const std::string inClass = p.classLabel.empty() ? "" : " في الصف «" + p.classLabel + "»";
        // Each map keeps the first line a key was seen on, so a repeat names the earlier line.
        // Names compare folded, so names differing only in ASCII case clash, but the same name in
        // two classes does not.
        if (const auto [at, added] = names.emplace(std::pair{p.classLabel, foldedName(p.name)}, row.line); !added)
            problems.push_back({row.line, "الاسم «" + p.name + "» مكرر" + inClass + " (السطر "
                                              + std::to_string(at->second) + ")"});
        if (!p.picture.empty()) {
            if (const auto [at, added] = pictures.emplace(std::pair{p.classLabel, p.picture}, row.line); !added)
                problems.push_back({row.line, "الصورة «" + std::string(arabicPictureName(p.picture))
                                                  + "» لتلميذ آخر" + inClass + " (السطر "
                                                  + std::to_string(at->second) + ")"});
        }
        if (!p.id.empty()) {
            if (const auto [at, added] = ids.emplace(p.id, row.line); !added)
                problems.push_back({row.line, "المعرف مكرر (السطر " + std::to_string(at->second) + ")"});
        }
        // Said once, on the row that goes one past the number of pictures, since each pupil of a
        // class needs a picture of their own.
        if (++sizes[p.classLabel] == maxClassSize() + 1)
            problems.push_back({row.line, "في الصف" + inClass + " أكثر من " + std::to_string(maxClassSize())
                                              + " تلميذًا، وهو عدد الصور"});
    }
}

const Pupil *samePupil(const Pupil &pupil, const std::vector<Pupil> &previous)
{
    const std::string name = foldedName(pupil.name);
    const auto found = std::find_if(previous.begin(), previous.end(), [&](const Pupil &p) {
        // A pupil is the same one when class and folded name match; the first match in the
        // previous list wins.
        return p.classLabel == pupil.classLabel && foldedName(p.name) == name;
    });
    return found == previous.end() ? nullptr : &*found;
}

// A pupil known before keeps their id, and their picture where no one of
// their class has it now.
void keepWhatWasKnown(std::vector<Pupil> &pupils, const std::vector<Pupil> &previous)
{
    std::set<std::pair<std::string, std::string>> taken;
    // Seeded with every picture the new list gives, so a picture written in the file wins over one
    // a pupil had before.
    for (const Pupil &p : pupils)
        taken.emplace(p.classLabel, p.picture);
    for (Pupil &p : pupils) {
        // A pupil whose row gives an id keeps that id and takes nothing from before.
        const Pupil *known = p.id.empty() ? samePupil(p, previous) : nullptr;
        if (!known)
            continue;
        p.id = known->id;
        // The old picture is taken only if it is still a picture and no one in the class has it
        // now. When emplace finds a clash, the pupil is left for givePictures.
        if (p.picture.empty() && isPicture(known->picture) && taken.emplace(p.classLabel, known->picture).second)
            p.picture = known->picture;
    }
}

void givePictures(std::vector<Pupil> &pupils)
{
    for (const std::string &label : classLabels(pupils)) {
        // Classes are capped at the number of pictures, and pictures within a class are distinct,
        // so the free list holds one for each pupil still without. They are handed out in list
        // order.
        const std::vector<std::string> free = freePictures(pupilsOfClass(pupils, label));
        std::size_t next = 0;
        for (Pupil &p : pupils) {
            if (p.classLabel == label && p.picture.empty())
                p.picture = free.at(next++);
        }
    }
}

void appendField(std::string &out, const std::string &text)
{
    // Quotes are added only where a comma, a quote or a line break needs them. Example: He said
    // "hi" becomes "He said ""hi""".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::size_t maxClassSize()
{
    return pictureNames().size();
}

std::string tidyName(std::string_view name)
{
    std::string out;
    bool blank = false;
    for (char c : name) {
        // A blank run only sets a flag, and one space is written when the next other character
        // comes, so leading and trailing blanks drop. Example: "  Ali \t Omar  " gives "Ali Omar".
        if (isBlank(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::string checkNewName(std::string_view name, const std::vector<Pupil> &classmates)
{
    const std::string tidy = tidyName(name);
    std::size_t characters = 0;
    // The checks run in this order, so a name that is not UTF-8 is reported as such before it
    // could be found empty or too long. The length counts characters, not bytes.
    if (!isUtf8(tidy, &characters))
        return "الاسم ليس نصًا بترميز UTF-8";
    if (tidy.empty())
        return "الاسم فارغ";
    if (hasControlCharacter(tidy))
        return "في الاسم حرف تحكّم";
    if (characters > kMaxNameLength)
        return "الاسم أطول من " + std::to_string(kMaxNameLength) + " حرفًا؛ يكفي الاسم الأول";
    const std::string folded = foldedName(tidy);
    for (const Pupil &p : classmates) {
        if (foldedName(p.name) == folded)
            return "الاسم «" + tidy + "» مستعمل؛ أضف إليه حرفًا يميّزه";
    }
    return {};
}

ReadList readClassList(std::string_view csv, const IdMaker &newId, const std::vector<Pupil> &previous)
{
    ReadList result;
    auto &problems = result.problems;
    // A UTF-8 byte-order mark is dropped so that it does not become part of the first column's
    // title.
    if (csv.starts_with("\xEF\xBB\xBF"))
        csv.remove_prefix(3);
    if (!isUtf8(csv)) {
        problems.push_back({0, "الملف ليس نصًا بترميز UTF-8"});
        return result;
    }
    const std::vector<Row> rows = splitRows(csv, problems);
    if (rows.empty()) {
        // An unclosed quote can leave no rows and report its own problem, so the empty-file
        // message is added only when nothing else was said.
        if (problems.empty())
            problems.push_back({0, "الملف فارغ"});
        return result;
    }
    const auto columns = readHeader(rows.front(), problems);
    if (!columns)
        return result;
    std::vector<ReadRow> read;
    // Every row is read even after a bad one, so one pass reports all of a file's problems.
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        if (auto pupil = readRow(*row, *columns, problems))
            read.push_back(std::move(*pupil));
    }
    if (rows.size() == 1 && problems.empty())
        problems.push_back({0, "لا تلاميذ في الملف بعد السطر الأول"});
    checkTogether(read, problems);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ListProblem &a, const ListProblem &b) { return a.line < b.line; });
    if (!problems.empty())
        return result;
    for (ReadRow &row : read)
        result.pupils.push_back(std::move(row.pupil));
    // Ids are kept before new ones are made, so a pupil known before does not get a fresh id.
    // Pictures are given last, so the kept ones count as taken.
    keepWhatWasKnown(result.pupils, previous);
    for (Pupil &p : result.pupils) {
        if (p.id.empty())
            p.id = newId();
    }
    givePictures(result.pupils);
    return result;
}

std::string writeClassList(const std::vector<Pupil> &pupils)
{
    // The same four columns are written every time, in an order readHeader accepts, so a written
    // list reads back with its ids.
    std::string out = "id,name,picture,class\n";
    for (const Pupil &p : pupils) {
        for (const std::string *text : {&p.id, &p.name, &p.picture, &p.classLabel}) {
            if (text != &p.id)
                out += ',';
            appendField(out, *text);
        }
        out += '\n';
    }
    return out;
}

std::string describe(const ListProblem &problem)
{
    if (problem.line == 0)
        return problem.message;
    return "السطر " + std::to_string(problem.line) + ": " + problem.message;
}

std::vector<std::string> classLabels(const std::vector<Pupil> &pupils)
{
    std::vector<std::string> labels;
    for (const Pupil &p : pupils) {
        if (std::find(labels.begin(), labels.end(), p.classLabel) == labels.end())
            labels.push_back(p.classLabel);
    }
    return labels;
}

std::vector<Pupil> pupilsOfClass(const std::vector<Pupil> &pupils, std::string_view label)
{
    std::vector<Pupil> out;
    std::copy_if(pupils.begin(), pupils.end(), std::back_inserter(out),
                 [label](const Pupil &p) { return p.classLabel == label; });
    return out;
}

std::vector<std::string> freePictures(const std::vector<Pupil> &classmates)
{
    std::set<std::string> taken;
    for (const Pupil &p : classmates)
        taken.insert(p.picture);
    std::vector<std::string> free;
    for (const PictureName &picture : pictureNames()) {
        if (!taken.contains(std::string(picture.key)))
            free.emplace_back(picture.key);
    }
    return free;
}

std::string newPupilId()
{
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    std::array<unsigned char, 16> bytes{};
    for (auto &b : bytes)
        b = static_cast<unsigned char>(byte(device));
    // These set the version and variant bits of a random UUID; the rest of the 16 bytes come from
    // random_device.
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 form of 36 characters that
        // isPupilId expects.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0F];
    }
    return id;
}

bool isPupilId(std::string_view text)
{
    // Any text in that form with lowercase hex digits is accepted; the version and variant bits
    // are not checked.
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace pupils
