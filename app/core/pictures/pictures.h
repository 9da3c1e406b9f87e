#pragma once
// The program's own picture set: SVG files in resources/app/pictures, built into the
// program under ":/pictures/". The windows name their pictures by image number (the
// ribbon, the status bar, alerts and buttons), by culture code (the language flags), by
// edge type (the edge-type column), by field name (the column header pictures) and by
// their place in the machine-group gallery; the
// tables in pictures.cpp give each its file. Pictures are drawn at the size asked for, so
// they stay sharp at any scale. A number or name without a picture, and a missing or
// damaged file, give a null picture: the caller then shows its text instead.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringView>

namespace tarvik::app {

// Image numbers the windows use.
namespace image {
inline constexpr int EditTool = 4;
inline constexpr int Settings = 6;
inline constexpr int Waiting = 7;
inline constexpr int Ready = 9;
inline constexpr int OpenLibrary = 10;
inline constexpr int MachineGroups = 34;
inline constexpr int Cancel = 61;
inline constexpr int DeleteTool = 66;
inline constexpr int OnlineData = 68;
inline constexpr int Material = 69;
inline constexpr int ConnectFailed = 70;
inline constexpr int Attention = 71;
inline constexpr int Success = 73;
inline constexpr int Connecting = 74;
inline constexpr int JobCancelled = 75;
inline constexpr int CreateTool = 76;
inline constexpr int DataOk = 112;
}  // namespace image

// Pictures that have a name but no number.
enum class NamedPicture { Ok, FilterReset, MultiDrag, Logo, UsedMark };

// The resource path of each kind of picture; empty when there is none.
QString pictureFile(int number);
QString pictureFile(NamedPicture name);
// The flag of a culture code such as "de-DE": the region after the "-" picks it.
QString flagFile(QStringView cultureCode);
// Edge types 0 square, 1 chamfer, 2 radius, 3 full radius.
QString edgeTypeFile(int edgeType);
// The machine-group gallery's pictures (48 x 48): 0 all groups, 1 to 4 a group.
QString machineGroupFile(int image);
// The 27 tool-type pictures (48 x 37), by their index in the tool-type gallery (0 .. 26).
QString toolTypeFile(int index);
// The small tool-type pictures that the tool grids' type column shows, by the column's own
// image numbers: the same drawings, but 13 is the right-hand and 14 the left-hand tap (the
// column numbers the two taps the other way round than the gallery).
QString smallToolTypeFile(int index);
// The header picture of a tool grid column, by field name.
QString headerPictureFile(QStringView field);

// An SVG file drawn into a picture of `size` (device-independent pixels, drawn at the
// screen's pixel ratio); null when the file is missing or damaged or the size is empty.
QPixmap renderPicture(const QString& file, QSize size);
// An icon that draws the file at whatever size it is asked for; null when the file does
// not render.
QIcon pictureIcon(const QString& file);

inline QPixmap picture(int number, QSize size) { return renderPicture(pictureFile(number), size); }
inline QPixmap picture(NamedPicture name, QSize size) { return renderPicture(pictureFile(name), size); }
inline QIcon pictureIcon(int number) { return pictureIcon(pictureFile(number)); }
inline QIcon pictureIcon(NamedPicture name) { return pictureIcon(pictureFile(name)); }

}  // namespace tarvik::app
