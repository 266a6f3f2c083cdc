// The tick rules of the insertion plan.
#include "document/ZelDocCore.h"

void TZelDocInsertPlan::SetRecordChecked(int record, bool checked)
{
    if (record < 0 || record >= Records.size())
        return;
    TZelDocInsertRecord &row = Records[record];
    // The record's own flag is set even without a target; its fields follow only when it has one.
    row.Checked = checked;
    if (row.HasTarget)
        for (TZelDocInsertField &field : row.Fields)
            field.Checked = checked;
}

void TZelDocInsertPlan::SetFieldChecked(int record, int field, bool checked)
{
    if (record < 0 || record >= Records.size())
        return;
    TZelDocInsertRecord &row = Records[record];
    if (field < 0 || field >= row.Fields.size())
        return;
    TZelDocInsertField &cell = row.Fields[field];
    cell.Checked = checked;
    // Ticking a field with a target ticks its record too, but unticking never clears the record:
    // tick and then untick one field, and the record stays ticked.
    if (checked && cell.HasTarget)
        row.Checked = true;
}

void TZelDocInsertPlan::CheckByTemplate(int record)
{
    if (record < 0 || record >= Records.size())
        return;
    const TZelDocInsertRecord &model = Records.at(record);
    const TZelSectionItem *section = model.Source ? model.Source->Section : nullptr;
    for (int i = 0; i < Records.size(); ++i) {
        if (i == record)
            continue;
        TZelDocInsertRecord &row = Records[i];
        // Only records of the template's own section take over its ticks.
        if (!row.Source || row.Source->Section != section)
            continue;
        row.Checked = model.Checked;
        // Fields are paired by index up to the shorter list: with 3 template fields and 5 here,
        // the last 2 keep their ticks.
        for (int k = 0; k < row.Fields.size() && k < model.Fields.size(); ++k)
            row.Fields[k].Checked = model.Fields.at(k).Checked;
    }
}

bool TZelDocInsertPlan::OptionChecked(int option) const
{
    switch (option) {
    case 1:
    case 2:
    case 3:
    case 4:
        return Position == option;
    case 5:
        return CopyHeader;
    case 6:
        return CopyFooter;
    case 7:
        return CopyFont;
    default:
        return false;
    }
}

void TZelDocInsertPlan::SetOptionChecked(int option, bool checked)
{
    switch (option) {
    case 1:
    case 2:
    case 3:
    case 4:
        // Unticking clears Position only if this option holds it: with Position 3, unticking 2
        // changes nothing, while unticking 3 gives 0, no place chosen.
        if (checked)
            Position = option;
        else if (Position == option)
            Position = 0;
        break;
    case 5:
        CopyHeader = checked;
        break;
    case 6:
        CopyFooter = checked;
        break;
    case 7:
        CopyFont = checked;
        break;
    default:
        break;
    }
}
