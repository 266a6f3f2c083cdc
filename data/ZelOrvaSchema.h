/*
 * Gives each table and procedure a constant record whose members hold the names as text, so
 * statements are put together from members instead of loose strings. A misspelt member stops the
 * build, while a wrong spelling in this header reaches the database. The Load methods of the
 * caches show the use: they take the table from Name and the columns from the other members, both
 * for the SQL and for reading the fields. Short macros write the repeated columns and are
 * undefined after their last use, so they do not leak into including files.
 */
#pragma once
// The product's schema identifier records: every table and procedure of the product's part of
// the database, spelled once. Procedures list their inputs, then their outputs. The kernel's
// tables (employees, login rows, transform schemes, the designation procedures) are in
// kernel/ZelAppSchema.h.
#include "kernel/ZelAppSchema.h"

namespace ZelDB {

// ZEL_ID(DOC_UK) becomes const char *DOC_UK = "DOC_UK", so renaming a member also changes the text
// sent to the database. The semicolon comes from the place of use.
#define ZEL_ID(n) const char *n = #n

// Documents.
inline constexpr struct {
    // Name is the table itself and cannot clash with a column, as C++ tells it from an upper-case
    // NAME. DOC_UK and DT_ID return together in the tables that hang on a document.
    const char *Name = "DOC";
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(DOC_ID); ZEL_ID(DOC_NAME); ZEL_ID(IS_DELETED); ZEL_ID(EMP_UK_CREATE);
    ZEL_ID(DT_CREATE); ZEL_ID(EMP_UK_UPDATE); ZEL_ID(DT_UPDATE); ZEL_ID(LAST_VERSION); ZEL_ID(LAST_REVISION);
} DOC{};
inline constexpr struct {
    const char *Name = "DOC_FILES";
    // VERSION and REVISION are kept here for each file row; the document row has LAST_VERSION and
    // LAST_REVISION instead.
    ZEL_ID(FILE_UK); ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(VERSION); ZEL_ID(REVISION); ZEL_ID(FILE_UUID);
    ZEL_ID(REV_DESC); ZEL_ID(EMP_UK); ZEL_ID(DT_CREATE); ZEL_ID(DT_UPDATE); ZEL_ID(ACTIVE_DT_BEG);
    ZEL_ID(ACTIVE_DT_END); ZEL_ID(REPLACED); ZEL_ID(HASH);
} DOC_FILES{};
inline constexpr struct { const char *Name = "DOC_ATTRS"; ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(ATTR_ID); ZEL_ID(ATTR_VALUE); } DOC_ATTRS{};
inline constexpr struct {
    const char *Name = "DOC_EDIT";
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(MON_ATTACH); ZEL_ID(DT_LOCK); ZEL_ID(EMP_UK);
} DOC_EDIT{};
inline constexpr struct {
    const char *Name = "DOC_OPEN";
    // The same columns as DOC_EDIT except for the time, which is DT_OPEN here and DT_LOCK there.
    ZEL_ID(MON_ATTACH); ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(DT_OPEN); ZEL_ID(EMP_UK);
} DOC_OPEN{};
inline constexpr struct {
    const char *Name = "DOC_LINKS";
    // The second document of the pair has the _SUB names; the first keeps the plain ones.
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(DOC_UK_SUB); ZEL_ID(DT_ID_SUB); ZEL_ID(LINK_ID);
} DOC_LINKS{};
// Each level repeats the key columns of the one above and adds its own: DOC_UK and DT_ID, then
// REC_ID here, then ITEM_ID in DOC_RECS_ITEMS.
inline constexpr struct { const char *Name = "DOC_RECS"; ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(REC_ID); } DOC_RECS{};
inline constexpr struct {
    const char *Name = "DOC_RECS_ATTRS";
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(REC_ID); ZEL_ID(ATTR_ID); ZEL_ID(ATTR_VALUE);
} DOC_RECS_ATTRS{};
inline constexpr struct {
    const char *Name = "DOC_RECS_ITEMS";
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(REC_ID); ZEL_ID(ITEM_ID); ZEL_ID(X_ID); ZEL_ID(X_NAME); ZEL_ID(X_TYPE);
    ZEL_ID(MODE_ID);
} DOC_RECS_ITEMS{};
inline constexpr struct {
    const char *Name = "DOC_RECS_ITEMS_DOC";
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(REC_ID); ZEL_ID(ITEM_ID); ZEL_ID(DOC_UK_SUB); ZEL_ID(DT_ID_SUB);
} DOC_RECS_ITEMS_DOC{};
inline constexpr struct {
    const char *Name = "DOC_RECS_ITEMS_OBJ";
    // Beside the four columns shared with DOC_RECS_ITEMS this has REC_ITEM_UK, which
    // WAREHOUSE_DOCS spells the same way; DOC_RECS_ITEMS_DOC has no such column.
    ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(REC_ID); ZEL_ID(ITEM_ID); ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(REC_ITEM_UK);
} DOC_RECS_ITEMS_OBJ{};

// Objects.
inline constexpr struct {
    const char *Name = "OBJ";
    // OKEI_ID, PUR_ID and OKPD_II_ID carry the names of the id columns in REF_OKEI, REF_PURCHASING
    // and REF_OKPD_II, the tables the reference caches load.
    ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(OBJ_ID); ZEL_ID(OBJ_NAME); ZEL_ID(OBJ_MDV); ZEL_ID(OKEI_ID); ZEL_ID(PUR_ID);
    ZEL_ID(IS_DELETED); ZEL_ID(EMP_UK_CREATE); ZEL_ID(DT_CREATE); ZEL_ID(EMP_UK_UPDATE); ZEL_ID(DT_UPDATE);
    // The object's own row has OBJ_FILE, VERSION and REVISION, where for documents the last two
    // are in DOC_FILES.
    ZEL_ID(STAT_ID); ZEL_ID(OBJ_FILE); ZEL_ID(REVISION); ZEL_ID(VERSION); ZEL_ID(OKPD_II_ID);
} OBJ{};
inline constexpr struct { const char *Name = "OBJ_ATTRS"; ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(ATTR_ID); ZEL_ID(ATTR_VALUE); } OBJ_ATTRS{};
inline constexpr struct {
    const char *Name = "OBJ_EDIT";
    ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(MON_ATTACH); ZEL_ID(DT_LOCK); ZEL_ID(EMP_UK);
} OBJ_EDIT{};
inline constexpr struct { const char *Name = "OBJ_OKEI"; ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(OKEI_ID); ZEL_ID(OKEI_RATIO); } OBJ_OKEI{};
inline constexpr struct {
    const char *Name = "OBJ_OPEN";
    ZEL_ID(MON_ATTACH); ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(DT_OPEN); ZEL_ID(EMP_UK);
} OBJ_OPEN{};
inline constexpr struct {
    const char *Name = "OBJ_LINKS";
    // The second object ends in _S, not in _SUB as in DOC_LINKS, so code copied from the document
    // side needs its names changed.
    ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(OBJ_UK_S); ZEL_ID(OT_ID_S); ZEL_ID(LINK_ID);
} OBJ_LINKS{};

// Types, attributes and links.
inline constexpr struct {
    const char *Name = "DOC_TYPES";
    // ORDER alone is a reserved word of SQL; with the underscore the column can be named without
    // quotes.
    ZEL_ID(DT_ID); ZEL_ID(DT_NAME); ZEL_ID(DT_ICON); ZEL_ID(ORDER_); ZEL_ID(DT_CAT_UK); ZEL_ID(CAN_ACTIVATED);
    ZEL_ID(CAN_CANCELLED); ZEL_ID(IS_MULTIACTIVE); ZEL_ID(DT_PREFIX); ZEL_ID(AUTO_ID);
} DOC_TYPES{};
inline constexpr struct { const char *Name = "DOC_TYPES_ATTRS"; ZEL_ID(DT_ID); ZEL_ID(ATTR_ID); ZEL_ID(IS_CUSTOM); ZEL_ID(ORDER_); } DOC_TYPES_ATTRS{};
inline constexpr struct { const char *Name = "DOC_TYPES_BLANKS"; ZEL_ID(DT_ID); ZEL_ID(BNK_ID); ZEL_ID(IS_DEFAULT); ZEL_ID(ORDER_); } DOC_TYPES_BLANKS{};
inline constexpr struct {
    const char *Name = "OBJ_TYPES";
    // Not a full twin of DOC_TYPES: DT_CAT_UK, DT_PREFIX and AUTO_ID have no counterpart here.
    ZEL_ID(OT_ID); ZEL_ID(OT_NAME); ZEL_ID(OT_ICON); ZEL_ID(ORDER_); ZEL_ID(CAN_ACTIVATED); ZEL_ID(CAN_CANCELLED);
    ZEL_ID(IS_MULTIACTIVE);
} OBJ_TYPES{};
// No IS_CUSTOM here, unlike DOC_TYPES_ATTRS, so one statement text cannot serve both.
inline constexpr struct { const char *Name = "OBJ_TYPES_ATTRS"; ZEL_ID(OT_ID); ZEL_ID(ATTR_ID); ZEL_ID(ORDER_); } OBJ_TYPES_ATTRS{};
inline constexpr struct {
    const char *Name = "OBJ_TYPES_RIGHTS";
    ZEL_ID(OT_ID); ZEL_ID(ROLE_ID); ZEL_ID(RIGHT_VIEW); ZEL_ID(RIGHT_EDIT); ZEL_ID(RIGHT_CH_STATUS);
    ZEL_ID(RIGHT_PRINT); ZEL_ID(RIGHT_EXPORT);
} OBJ_TYPES_RIGHTS{};
inline constexpr struct { const char *Name = "ATTRS"; ZEL_ID(ATTR_ID); ZEL_ID(ATTR_NAME); } ATTRS{};
inline constexpr struct { const char *Name = "ATTRS_VARIABLES"; ZEL_ID(ATTR_ID); ZEL_ID(ATTR_INDEX); ZEL_ID(ATTR_VALUE); } ATTRS_VARIABLES{};
inline constexpr struct { const char *Name = "LINKS"; ZEL_ID(LINK_ID); ZEL_ID(LINK_NAME); ZEL_ID(IS_TWOWAY); } LINKS{};

// References and production.
inline constexpr struct { const char *Name = "REF_DEP"; ZEL_ID(DEP_ID); ZEL_ID(DEP_NAME); ZEL_ID(ORDER_); } REF_DEP{};
inline constexpr struct {
    const char *Name = "REF_DEP_PIECE"; ZEL_ID(DEP_ID); ZEL_ID(DEP_PCS); ZEL_ID(DEP_PCS_NAME); ZEL_ID(ORDER_);
} REF_DEP_PIECE{};
inline constexpr struct {
    const char *Name = "REF_DEP_PIECE_CELLS"; ZEL_ID(CELL_UK); ZEL_ID(DEP_ID); ZEL_ID(DEP_PCS); ZEL_ID(AREA_ID); ZEL_ID(CELL_ID);
} REF_DEP_PIECE_CELLS{};
inline constexpr struct { const char *Name = "REF_PURCHASING"; ZEL_ID(PUR_ID); ZEL_ID(PUR_NAME); ZEL_ID(ORDER_); } REF_PURCHASING{};
inline constexpr struct {
    const char *Name = "REF_OKEI";
    // OKEI_NAM has no final E, unlike PUR_NAME or OKPD_II_NAME. Completing it would make the load
    // of the units ask for another column.
    ZEL_ID(OKEI_ID); ZEL_ID(OKEI_NAM); ZEL_ID(OKEI_CODE); ZEL_ID(OKEI_EN); ZEL_ID(GR_ID); ZEL_ID(IS_USED); ZEL_ID(IS_DEFAULT);
} REF_OKEI{};
inline constexpr struct {
    // OKPD_II_ID_PAR holds the parent's OKPD_II_ID and is null for a root; the cache builds its
    // tree from these two columns and does not read DT_UPDATE.
    const char *Name = "REF_OKPD_II"; ZEL_ID(OKPD_II_ID); ZEL_ID(OKPD_II_NAME); ZEL_ID(OKPD_II_ID_PAR); ZEL_ID(DT_UPDATE);
} REF_OKPD_II{};
inline constexpr struct {
    const char *Name = "WORKCENTER";
    ZEL_ID(WCR_UK); ZEL_ID(DEP_ID); ZEL_ID(DEP_PCS); ZEL_ID(WCR_ID); ZEL_ID(WCR_NAME); ZEL_ID(ORDER_); ZEL_ID(IS_AUTO);
} WORKCENTER{};
inline constexpr struct {
    const char *Name = "EQUIPMENT";
    // INV_NO and EQP_UK are separate columns, and MOV_WCR_OBJ takes a current and a target value
    // of both.
    ZEL_ID(INV_NO); ZEL_ID(WCR_UK); ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(IS_USED); ZEL_ID(WP_ID); ZEL_ID(ORDER_);
    ZEL_ID(EQP_UK);
} EQUIPMENT{};

// Warehouse.
#define ZEL_WH_FIGURES ZEL_ID(WH_ORD); ZEL_ID(WH_BLC); ZEL_ID(WH_NOW); ZEL_ID(WH_LCK); ZEL_ID(WH_BUY); ZEL_ID(WH_MNF); ZEL_ID(WH_OUT); ZEL_ID(WH_PRICE)
// The figures macro puts the same eight columns into this record and WAREHOUSE_CELLS, so a column
// added to it must exist in both tables.
inline constexpr struct { const char *Name = "WAREHOUSE"; ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_WH_FIGURES; } WAREHOUSE{};
inline constexpr struct { const char *Name = "WAREHOUSE_CELLS"; ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(CELL_UK); ZEL_WH_FIGURES; } WAREHOUSE_CELLS{};
#undef ZEL_WH_FIGURES
inline constexpr struct {
    const char *Name = "WAREHOUSE_DOCS";
    ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(CELL_UK); ZEL_ID(REC_ITEM_UK); ZEL_ID(WH_MOVE_MODE); ZEL_ID(WH_MOVE_TYPE);
    ZEL_ID(WH_MOVE_CNT_IN); ZEL_ID(OKEI_ID); ZEL_ID(WH_MOVE_CNT); ZEL_ID(WH_MOVE_PRICE); ZEL_ID(WH_MOVE_DT);
    ZEL_ID(EMP_UK); ZEL_ID(ORD_ID); ZEL_ID(ACC_ID); ZEL_ID(INV_NO); ZEL_ID(DECL_REG_NO); ZEL_ID(WCP_ID);
} WAREHOUSE_DOCS{};
inline constexpr struct {
    const char *Name = "WAREHOUSE_LOCK"; ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(EMP_UK); ZEL_ID(MON_ATTACH); ZEL_ID(DT_LOCK);
} WAREHOUSE_LOCK{};

// Blanks.
inline constexpr struct {
    const char *Name = "BLANK";
    ZEL_ID(BNK_ID); ZEL_ID(BNK_NAME); ZEL_ID(BNK_FILE); ZEL_ID(DT_UPDATE); ZEL_ID(BNK_VERSION); ZEL_ID(BNK_HSH);
} BLANK{};

// Procedures.
inline constexpr struct { const char *Name = "DOC_LOAD"; ZEL_ID(FILE_UK); ZEL_ID(FILE_UUID); ZEL_ID(DOC_FILE); } DOC_LOAD{};
inline constexpr struct {
    // The _IN names are the inputs and RET, listed last, is the output.
    const char *Name = "DOC_SAVE"; ZEL_ID(DOC_UK_IN); ZEL_ID(FILE_UK_IN); ZEL_ID(DOC_FILE_IN); ZEL_ID(RET);
} DOC_SAVE{};
inline constexpr struct { const char *Name = "DOC_DELETE"; ZEL_ID(FILE_UK); ZEL_ID(RET); } DOC_DELETE{};
// Removes the rows of attachments that are gone, skipping rows another transaction holds.
inline constexpr struct { const char *Name = "ZEL_CLEAN_GONE_ATTACHMENTS"; } ZEL_CLEAN_GONE_ATTACHMENTS{};
inline constexpr struct {
    // STAT_ID is a name of this procedure and not a column of DOC, whereas OBJ has it as a column.
    const char *Name = "DOC_STAT_ID"; ZEL_ID(DOC_UK); ZEL_ID(STAT_ID); ZEL_ID(VERSION); ZEL_ID(REVISION);
} DOC_STAT_ID{};
// The first five names match the right columns of OBJ_TYPES_RIGHTS; the two CATEGORY_ names are
// extra, and CATEGORY_NAM again lacks the final E.
#define ZEL_RIGHTS ZEL_ID(RIGHT_VIEW); ZEL_ID(RIGHT_EDIT); ZEL_ID(RIGHT_CH_STATUS); ZEL_ID(RIGHT_PRINT); ZEL_ID(RIGHT_EXPORT); ZEL_ID(CATEGORY_UK); ZEL_ID(CATEGORY_NAM)
inline constexpr struct { const char *Name = "GET_DOC_RIGHTS"; ZEL_ID(DT_ID); ZEL_RIGHTS; } GET_DOC_RIGHTS{};
inline constexpr struct { const char *Name = "GET_OBJ_RIGHTS"; ZEL_ID(OT_ID); ZEL_RIGHTS; } GET_OBJ_RIGHTS{};
#undef ZEL_RIGHTS
inline constexpr struct { const char *Name = "GET_DOC_TYPES_ATTRS_RIGHTS"; ZEL_ID(DT_ID); ZEL_ID(ATTR_ID); } GET_DOC_TYPES_ATTRS_RIGHTS{};
inline constexpr struct { const char *Name = "GET_OBJ_TYPES_ATTRS_RIGHTS"; ZEL_ID(OT_ID); ZEL_ID(ATTR_ID); } GET_OBJ_TYPES_ATTRS_RIGHTS{};
#define ZEL_DOC_ROW ZEL_ID(DOC_UK); ZEL_ID(DT_ID); ZEL_ID(DOC_ID); ZEL_ID(DOC_NAME); ZEL_ID(IS_DELETED)
#define ZEL_OBJ_ROW ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(OBJ_ID); ZEL_ID(OBJ_NAME); ZEL_ID(IS_DELETED)
// The input has to be DOC_UK_IN, because the row macro already brings a DOC_UK and a struct cannot
// have two members of one name.
inline constexpr struct { const char *Name = "GET_DOC_LINKS"; ZEL_ID(DOC_UK_IN); ZEL_ID(LINK_ID); ZEL_DOC_ROW; } GET_DOC_LINKS{};
inline constexpr struct { const char *Name = "GET_DOC_OWNER_DOC"; ZEL_ID(DOC_UK_IN); ZEL_DOC_ROW; } GET_DOC_OWNER_DOC{};
// Document in, object out: the input is a document key while the row macro gives the object's
// columns.
inline constexpr struct { const char *Name = "GET_DOC_OWNER_OBJ"; ZEL_ID(DOC_UK_IN); ZEL_OBJ_ROW; } GET_DOC_OWNER_OBJ{};
inline constexpr struct { const char *Name = "GET_OBJ_LINKS"; ZEL_ID(OBJ_UK_IN); ZEL_ID(LINK_ID); ZEL_OBJ_ROW; } GET_OBJ_LINKS{};
inline constexpr struct { const char *Name = "GET_OBJ_OWNER_DOC"; ZEL_ID(OBJ_UK_IN); ZEL_DOC_ROW; } GET_OBJ_OWNER_DOC{};
#undef ZEL_DOC_ROW
#undef ZEL_OBJ_ROW
inline constexpr struct {
    const char *Name = "GET_PE_PARENT_OBJ";
    ZEL_ID(DOC_COUNT); ZEL_ID(EVENTCOUNT); ZEL_ID(OBJ_UK); ZEL_ID(OT_ID); ZEL_ID(DOC_UK); ZEL_ID(DT_ID);
} GET_PE_PARENT_OBJ{};
inline constexpr struct {
    const char *Name = "CHK_OBJ_OKEI_ID_BY_PARAM"; ZEL_ID(OBJ_ID); ZEL_ID(OBJ_NAME); ZEL_ID(OKEI_ID); ZEL_ID(OKEI_RATIO);
} CHK_OBJ_OKEI_ID_BY_PARAM{};
inline constexpr struct { const char *Name = "MOV_DEP"; ZEL_ID(DEP_ID_CUR); ZEL_ID(DEP_ID_TRG); } MOV_DEP{};
// One DEP_ID goes with both pieces, so the current and the target piece are named within the same
// DEP_ID.
inline constexpr struct { const char *Name = "MOV_DEP_PIECE"; ZEL_ID(DEP_ID); ZEL_ID(DEP_PCS_CUR); ZEL_ID(DEP_PCS_TRG); } MOV_DEP_PIECE{};
inline constexpr struct { const char *Name = "MOV_WCR"; ZEL_ID(WCR_UK_CUR); ZEL_ID(WCR_UK_TRG); } MOV_WCR{};
inline constexpr struct {
    const char *Name = "MOV_WCR_OBJ"; ZEL_ID(INV_NO_CUR); ZEL_ID(INV_NO_TRG); ZEL_ID(EQP_UK_CUR); ZEL_ID(EQP_UK_TRG);
} MOV_WCR_OBJ{};

#undef ZEL_ID

} // namespace ZelDB
