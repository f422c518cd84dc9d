#pragma once

// The class list of a shared computer: who may be chosen in "Who is
// playing?". A school gives it as CSV (UTF-8, a header row; the columns name,
// and optionally picture and class); it is kept in the same form with an id
// column added, so that every pupil keeps the id made on the first import on
// every computer the file is copied to.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pupils {

struct Pupil
{
    std::string id;         // a version 4 UUID, lower case
    std::string name;       // the first name as shown, trimmed
    std::string picture;    // a key of pictureNames()
    std::string classLabel; // empty when the list has one class
};

struct ListProblem
{
    int line = 0; // the file's line the row starts on; 0 for the file as a whole
    std::string message;
};

struct ReadList
{
    std::vector<Pupil> pupils;         // empty whenever there is a problem
    std::vector<ListProblem> problems; // in the order of the file
    bool ok() const { return problems.empty(); }
};

using IdMaker = std::function<std::string()>;

// Reads and checks a whole list. A file with any problem gives no pupils at
// all. A row without an id is the pupil of `previous` (the list kept so far)
// of the same class and name, keeping that id and, unless the row names
// another, that picture; else it gets a new id from `newId` and the first
// picture still free in its class.
ReadList readClassList(std::string_view csv, const IdMaker &newId, const std::vector<Pupil> &previous = {});

// The list as it is kept: a header, then id,name,picture,class per pupil.
std::string writeClassList(const std::vector<Pupil> &pupils);

// One problem as a reader sees it, e.g. "السطر 4: الاسم فارغ".
std::string describe(const ListProblem &problem);

// The class labels of a list in the order they first appear.
std::vector<std::string> classLabels(const std::vector<Pupil> &pupils);
std::vector<Pupil> pupilsOfClass(const std::vector<Pupil> &pupils, std::string_view label);

// The pictures no pupil of `classmates` has, in the order of pictureNames().
std::vector<std::string> freePictures(const std::vector<Pupil> &classmates);

// A first name typed at the picker: empty when it may be added beside
// `classmates`, else why not (in Arabic, for the child's helper).
std::string checkNewName(std::string_view name, const std::vector<Pupil> &classmates);

// A name as it is kept and compared: blanks at the ends dropped, runs of
// blanks inside made one space.
std::string tidyName(std::string_view name);

std::string newPupilId();
bool isPupilId(std::string_view text);

// The most pupils one class may have: one picture each.
std::size_t maxClassSize();

} // namespace pupils
