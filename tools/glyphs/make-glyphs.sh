#!/bin/bash
# Converts pictures of the Adwaita icon theme (Debian's adwaita-icon-theme, CC-BY-SA 3.0 or
# LGPL 3) into the program's glyph folders: Windows bitmaps whose pixel (0, 0) gives the
# transparent colour. Run by hand when the list changes; the bitmaps are kept in the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../assets/Images}
theme=/usr/share/icons/Adwaita
key='#FF00FF'

# The theme picture of a command, by its name; the first matching pattern wins.
icon_for() {
  case "$1" in
    ActDocumentPrjMgr|ActSearchFormProjectOpen|ActPrjMgrProjectOpen) echo system-file-manager ;;
    ActDocumentClose) echo window-close ;;
    ActDocumentCloseAll) echo window-close ;;
    ActDocumentOpenRevision) echo document-open-recent ;;
    ActDocumentLock) echo changes-prevent ;;
    ActDocumentUnLock) echo changes-allow ;;
    ActDocumentSaveAs) echo document-save-as ;;
    *Save) echo document-save ;;
    ActDocumentPrint) echo document-print ;;
    ActDocumentInfo) echo dialog-information ;;
    *Undo) echo edit-undo ;;
    *Redo) echo edit-redo ;;
    *ZoomIn) echo zoom-in ;;
    *ZoomOut) echo zoom-out ;;
    ActDocumentBlankChange) echo document-page-setup ;;
    ActDocumentBlankReload|*Reload) echo view-refresh ;;
    ActDocumentRecInsBefore) echo go-top ;;
    ActDocumentRecInsAfter) echo go-bottom ;;
    ActDocumentRecAdd) echo list-add ;;
    ActDocumentClear) echo edit-clear ;;
    ActDocumentRecsClear) echo edit-clear-all ;;
    ActDocumentDelSelected) echo edit-delete ;;
    ActDocumentClearFieldsByName) echo edit-find-replace ;;
    ActDocumentClearFields) echo edit-clear ;;
    ActDocumentFontName|ActDocumentFontSize|ActDocumentFontCase) echo preferences-desktop-font ;;
    ActDocumentFontBold) echo format-text-bold ;;
    ActDocumentFontItalic) echo format-text-italic ;;
    ActDocumentFontUnderLine) echo format-text-underline ;;
    ActDocumentFontStrikeOut) echo format-text-strikethrough ;;
    ActDocumentFontColor) echo applications-graphics ;;
    ActDocumentFontTaLeft) echo format-justify-left ;;
    ActDocumentFontTaCenter) echo format-justify-center ;;
    ActDocumentFontTaRight) echo format-justify-right ;;
    ActDocumentFontTlTop) echo go-top ;;
    ActDocumentFontTlCenter) echo format-justify-fill ;;
    ActDocumentFontTlBottom) echo go-bottom ;;
    ActMainFormPasteSketchAdd) echo insert-image ;;
    ActMainFormPasteSketchReplace) echo object-rotate-right ;;
    ActMainFormPasteFieldBgAdd) echo preferences-desktop-wallpaper ;;
    ActMainFormPasteFieldBgDelete) echo edit-delete ;;
    ActDocumentInsertFrom) echo insert-object ;;
    ActMainFormCharmap) echo accessories-character-map ;;
    ActMainFormEditSelectAll) echo edit-select-all ;;
    ActMainFormEditCut) echo edit-cut ;;
    ActMainFormEditCopy) echo edit-copy ;;
    ActMainFormEditPaste|Insert) echo edit-paste ;;
    ActMainFormEditReplace) echo edit-find-replace ;;
    *FindNext|FindNext) echo go-next ;;
    *Find|Find) echo edit-find ;;
    DatabaseImport|ActDocumentImportFromXML) echo document-open ;;
    DatabaseExport|ActDocumentExportTo*) echo document-send ;;
    ActOrvaDocCategory) echo folder ;;
    ActOrvaDocTypes) echo emblem-documents ;;
    ActOrvaDocTypesBlanks) echo document-new ;;
    ActOrvaBlanks) echo x-office-document ;;
    ActOrvaBlanksReplace) echo document-revert ;;
    ActAppsList) echo applications-system ;;
    ActActions) echo system-run ;;
    ActRoles) echo system-users ;;
    ActEmployees) echo contact-new ;;
    *ResetPassw|*SetPassw) echo dialog-password ;;
    ActEmpPhotoSave) echo document-save ;;
    ActEmpPhotoAdd) echo camera-photo ;;
    ActEmpPhotoDelete) echo edit-delete ;;
    ActEmpPhotoFlipHorizontal) echo object-flip-horizontal ;;
    ActEmpPhotoFlipVertical) echo object-flip-vertical ;;
    ActEmpPhotoRotateLeft) echo object-rotate-left ;;
    ActEmpPhotoRotateRight) echo object-rotate-right ;;
    ActEmpPhotoRotate180) echo media-playlist-repeat ;;
    Blank) echo x-office-document ;;
    Right) echo emblem-default ;;
    wcr_department) echo system-users ;;
    wcr_department_piece) echo user-info ;;
    wcr_worcenter) echo applications-engineering ;;
    wcr_equipment) echo applications-system ;;
    wcr_equipment_not_used) echo applications-system ;;
    ATTR_LOCK) echo changes-prevent ;;
    ATTR_CLIP) echo mail-attachment ;;
    Link_GoTo) echo go-jump ;;
    Link_Add) echo list-add ;;
    Link_Delete) echo edit-delete ;;
    ActAccept*) echo emblem-default ;;
    ActProhibit*) echo process-stop ;;
    ActInvertRights) echo view-refresh ;;
    *MoveUp) echo go-up ;;
    *MoveDown) echo go-down ;;
    *ExpandAll) echo list-add ;;
    *CollapseAll) echo list-remove ;;
    *JoinAsAnd) echo format-indent-more ;;
    *JoinAsOr) echo format-indent-less ;;
    *FilterParam) echo document-properties ;;
    *SetStatus) echo emblem-important ;;
    *GoTo) echo go-jump ;;
    *RestoreAll|*Restore) echo edit-undo ;;
    *DestroyAll|*Destroy) echo user-trash-full ;;
    *Add) echo list-add ;;
    *Edit) echo document-properties ;;
    *Delete) echo edit-delete ;;
    Styles) echo preferences-desktop-theme ;;
    Debug) echo utilities-terminal ;;
    Telegram) echo mail-send ;;
    Site) echo applications-internet ;;
    PDF) echo help-contents ;;
    About) echo help-about ;;
    *) echo "no picture for $1" >&2; return 1 ;;
  esac
}

# The theme's legacy full-colour picture of the size, else the next larger one scaled down.
source_for() {
  local icon=$1 size=$2 dir
  for dir in "$size" 24x24 32x32 48x48; do
    for file in "$theme/$dir"/*/"$icon.png"; do
      [[ -f $file ]] && { echo "$file"; return; }
    done
  done
  echo "missing theme picture $icon" >&2; return 1
}

# Half-covered pixels become the key colour, the rest is laid on white: a key colour blended
# into the edges would show as a fringe.
convert_one() {
  local src=$1 size=$2 target=$3 faded=()
  # Something out of use: the picture in pale grey.
  [[ ${4:-} == grey ]] && faded=(-colorspace gray -channel RGB -fill white -colorize 70% +channel)
  convert "$src" "${faded[@]}" -resize "${size}x${size}" -background white \
    \( +clone -alpha extract -threshold 50% \) -compose copy_opacity -composite \
    -background "$key" -alpha remove -alpha off -type truecolor "BMP3:$target"
}

names=$(cat "$here/names.txt")
mkdir -p "$out/24x24" "$out/16x16" "$out/07x24"
for name in $names; do
  icon=$(icon_for "$name")
  convert_one "$(source_for "$icon" 24x24)" 24 "$out/24x24/$name.bmp"
  convert_one "$(source_for "$icon" 16x16)" 16 "$out/16x16/$name.bmp"
done

# Pictures only lists ask for, by file name, in 16x16 alone.
for name in $(cat "$here/names16.txt"); do
  convert_one "$(source_for "$(icon_for "$name")" 16x16)" 16 "$out/16x16/$name.bmp" \
    $([[ $name == *_not_used ]] && echo grey)
done
# The warehouse's expand-to-level buttons: the level's digit.
for level in 1 2 3 4; do
  for size in 24 16; do
    convert -size "${size}x${size}" "xc:$key" +antialias -font DejaVu-Sans-Bold -pointsize $((size * 3 / 4)) \
      -fill '#2E3436' -gravity center -annotate +0+0 "$level" -type truecolor "BMP3:$out/${size}x${size}/ActPrjMgrWarehouseLevel0$level.bmp"
  done
done

# The narrow drop-downs beside their buttons: a small arrow pointing down.
for name in ActDocumentOpenRevision ActDocumentCloseAll; do
  convert -size 7x24 "xc:$key" -fill '#2E3436' -draw 'polygon 0,10 6,10 3,14' -type truecolor \
    "BMP3:$out/07x24/$name.bmp"
done
