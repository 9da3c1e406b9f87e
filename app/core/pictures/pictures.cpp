/*
 * Maps image numbers, named pictures, culture codes, edge types, machine-group positions,
 * tool-type indices and column field names to resource paths under :/pictures/, and draws those
 * SVG files into pixmaps or icons. Every path handed out is built by inFolder, which registers the
 * resource set first. Lookups give an empty string for an unknown key. renderPicture turns an
 * empty path, an empty size, a missing file or an invalid SVG into a null pixmap, and caches each
 * drawn result in QPixmapCache by file, size and screen ratio. SvgIconEngine lets a QIcon redraw
 * through that same cache at every size it is asked for.
 */
#include "core/pictures/pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>
#include <utility>

// The pictures live in the core library's resources; a static library keeps them only
// when something calls their initialiser.
static void initPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace tarvik::app {
namespace {

void ensurePictures() {
  // The function-local static is initialised once, on the first call, so the resource initialiser
  // runs once however often paths are built; the comma expression runs it and yields true for the
  // constant.
  static const bool done = (initPictureResources(), true);
  (void)done;
}

const QString kFolder = QStringLiteral(":/pictures/");

// image number -> file
constexpr std::array<std::pair<int, const char*>, 17> kNumbered{{
    {image::EditTool, "tool_edit.svg"},
    {image::Settings, "settings.svg"},
    {image::Waiting, "job_waiting.svg"},
    {image::Ready, "status_ready.svg"},
    {image::OpenLibrary, "library_open.svg"},
    {image::MachineGroups, "machine_groups.svg"},
    {image::Cancel, "cancel.svg"},
    {image::DeleteTool, "tool_delete.svg"},
    {image::OnlineData, "online_data.svg"},
    {image::Material, "material.svg"},
    {image::ConnectFailed, "connect_failed.svg"},
    {image::Attention, "attention.svg"},
    {image::Success, "success.svg"},
    {image::Connecting, "connecting.svg"},
    {image::JobCancelled, "job_cancelled.svg"},
    {image::CreateTool, "tool_create.svg"},
    {image::DataOk, "data_ok.svg"},
}};

// region of the culture code (lower case) -> flag file "flag_<region>.svg"
constexpr std::array<const char*, 16> kFlagRegions{"de", "cz", "dk", "gb", "es", "fi", "fr", "hu",
                                                   "it", "nl", "pl", "ro", "ru", "si", "se", "cn"};

constexpr std::array<const char*, 4> kEdgeTypes{"edge_square.svg", "edge_chamfer.svg", "edge_radius.svg",
                                                "edge_full_radius.svg"};

// tool-type index -> file
constexpr std::array<const char*, 27> kToolTypes{
    "tool_type_end_mill.svg",        "tool_type_ball_mill.svg",       "tool_type_bull_nose_mill.svg",
    "tool_type_face_mill.svg",       "tool_type_form_mill.svg",       "tool_type_chamfer_mill.svg",
    "tool_type_slot_mill.svg",       "tool_type_taper_mill.svg",      "tool_type_dovetail_mill.svg",
    "tool_type_lollipop_mill.svg",   "tool_type_drill.svg",           "tool_type_reamer.svg",
    "tool_type_boring_bar.svg",      "tool_type_tap_left.svg",        "tool_type_tap_right.svg",
    "tool_type_centre_drill.svg",    "tool_type_spot_drill.svg",      "tool_type_counterbore.svg",
    "tool_type_countersink.svg",     "tool_type_user_defined.svg",    "tool_type_engraving_tool.svg",
    "tool_type_wood_drill.svg",      "tool_type_high_feed_mill.svg",  "tool_type_thread_mill.svg",
    "tool_type_barrel_cutter.svg",   "tool_type_conical_barrel.svg",  "tool_type_lens_cutter.svg",
};

// field -> header picture
constexpr std::array<std::pair<const char*, const char*>, 9> kHeaders{{
    {"CuttingDepth", "header_cutting_depth.svg"},
    {"RadiusType", "header_edge_type.svg"},
    {"ToolProj", "header_projection.svg"},
    {"aeRough", "header_ae.svg"},
    {"apRough", "header_ap.svg"},
    {"FeedRate", "header_feed.svg"},
    {"RetractRate", "header_retract.svg"},
    {"PlungeRate", "header_plunge.svg"},
    {"SpindleSpeed", "header_speed.svg"},
}};

QString inFolder(const char* file) {
  // Registering here, before the path is built, means a returned path already points into a
  // registered resource set.
  ensurePictures();
  return kFolder + QString::fromLatin1(file);
}

qreal screenRatio() {
  // Falls back to 1.0 when no application exists or it is only a QCoreApplication, which has no
  // screen to ask.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qApp->devicePixelRatio() : 1.0;
}

// Draws the SVG at every size asked for (each size drawn once, then kept).
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(QString file) : file_(std::move(file)) {}
  // Disabled mode draws the same cached pixmap at 40% opacity; save and restore keep that opacity
  // out of the caller's painter. An unrenderable file leaves the rect untouched.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPixmap pm = renderPicture(file_, rect.size());
    if (pm.isNull()) return;
    painter->save();
    if (mode == QIcon::Disabled) painter->setOpacity(0.4);
    painter->drawPixmap(rect.topLeft(), pm);
    painter->restore();
  }
  // Builds a transparent pixmap of exactly `size` and draws through paint, so the disabled look
  // and the render cache are shared with direct painting.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  // The file path is the only state, so a clone draws the same picture.
  QIconEngine* clone() const override { return new SvgIconEngine(file_); }
  QString key() const override { return QStringLiteral("tarvik-svg"); }

 private:
  QString file_;
};

}  // namespace

// Linear search of the 17 entries; a number without an entry gives an empty path, which
// renderPicture and pictureIcon turn into null results.
QString pictureFile(int number) {
  for (const auto& [n, file] : kNumbered)
    if (n == number) return inFolder(file);
  return {};
}

QString pictureFile(NamedPicture name) {
  switch (name) {
    case NamedPicture::Ok: return inFolder("ok.svg");
    case NamedPicture::FilterReset: return inFolder("filter_reset.svg");
    case NamedPicture::MultiDrag: return inFolder("drag_multi.svg");
    case NamedPicture::Logo: return inFolder("logo.svg");
    case NamedPicture::UsedMark: return inFolder("used_mark.svg");
  }
  // Reached only for a value outside the enumerators, since every case above returns.
  return {};
}

QString flagFile(QStringView cultureCode) {
  // Only the part after the first dash counts: "de-DE" gives region "de" and
  // ":/pictures/flag_de.svg"; a code without a dash, or a region not in kFlagRegions such as "us",
  // gives an empty path.
  const qsizetype dash = cultureCode.indexOf(u'-');
  if (dash < 0) return {};
  const QString region = cultureCode.mid(dash + 1).toString().toLower();
  for (const char* r : kFlagRegions)
    if (region == QLatin1String(r)) return inFolder("flag_") + region + QStringLiteral(".svg");
  return {};
}

QString edgeTypeFile(int edgeType) {
  // Both ends are checked before the cast to size_t, so a negative edge type cannot wrap into a
  // huge index.
  if (edgeType < 0 || edgeType >= static_cast<int>(kEdgeTypes.size())) return {};
  return inFolder(kEdgeTypes[static_cast<std::size_t>(edgeType)]);
}

QString machineGroupFile(int image) {
  if (image == 0) return inFolder("group_all.svg");
  // The name is built from the number, e.g. 3 gives ":/pictures/group_3.svg"; anything outside
  // 0..4 gives an empty path.
  if (image >= 1 && image <= 4) return inFolder("group_") + QString::number(image) + QStringLiteral(".svg");
  return {};
}

QString toolTypeFile(int index) {
  if (index < 0 || index >= static_cast<int>(kToolTypes.size())) return {};
  return inFolder(kToolTypes[static_cast<std::size_t>(index)]);
}

QString smallToolTypeFile(int index) {
  constexpr int kTapLeft = 13, kTapRight = 14;  // in the gallery's numbering
  // Only 13 and 14 swap; every other index passes through, so 13 here draws
  // tool_type_tap_right.svg and 14 draws tool_type_tap_left.svg.
  if (index == kTapLeft) return toolTypeFile(kTapRight);
  if (index == kTapRight) return toolTypeFile(kTapLeft);
  return toolTypeFile(index);
}

QString headerPictureFile(QStringView field) {
  // Exact, case-sensitive match: "apRough" finds header_ap.svg, "ApRough" finds nothing.
  for (const auto& [f, file] : kHeaders)
    if (field == QLatin1String(f)) return inFolder(file);
  return {};
}

QPixmap renderPicture(const QString& file, QSize size) {
  if (file.isEmpty() || size.isEmpty()) return {};
  const qreal ratio = screenRatio();
  // File, logical size and ratio all go into the key, so the same picture at 48 x 37 on a ratio 1
  // and a ratio 2 screen is cached twice.
  const QString key = QStringLiteral("tarvik:%1:%2x%3@%4").arg(file).arg(size.width()).arg(size.height()).arg(ratio);
  QPixmap cached;
  // The cache is asked before the file is checked; failures are never inserted, so a missing or
  // invalid file is checked again on each call.
  if (QPixmapCache::find(key, &cached)) return cached;
  if (!QFile::exists(file)) return {};
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  // The pixmap holds physical pixels: 48 x 37 at ratio 2 becomes 96 x 74, and setting the ratio
  // makes it paint at 48 x 37 logical pixels again.
  QPixmap pm(size * ratio);
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  {
    // The painter lives in this block so painting has ended before the pixmap is cached and
    // returned.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The SVG's own size is fitted into the target with proportions kept and then centred: a 100 x
    // 100 drawing in 48 x 37 becomes 37 x 37 at x 5.5, y 0, with transparent bands at the sides.
    QSizeF s = renderer.defaultSize();
    s.scale(QSizeF(size), Qt::KeepAspectRatio);
    renderer.render(&p, QRectF((size.width() - s.width()) / 2, (size.height() - s.height()) / 2, s.width(), s.height()));
  }
  QPixmapCache::insert(key, pm);
  return pm;
}

QIcon pictureIcon(const QString& file) {
  // Checked up front so a broken file yields a null QIcon the caller can test; QIcon takes
  // ownership of the new engine.
  if (file.isEmpty() || !QFile::exists(file) || !QSvgRenderer(file).isValid()) return {};
  return QIcon(new SvgIconEngine(file));
}

}  // namespace tarvik::app
