// The page size the template is saved with, and how its copies are masked before upload.
import { Flex, InputNumber, Select, Switch, Typography } from "antd";
import type { Dispatch } from "react";
import type { DesignerEvent } from "@/rules/designerState";
import { pageSize, setBCopy, type BCopyValues, type DesignModel } from "@/rules/templateDesign";
import { DesignField, whole } from "./DesignField";

const TIP = {
  pagesToMask: "Number of leading pages fully blanked on mask — replaces the old always-page-1-only behavior.",
  totalSheets: "Minimum expected page count of one scanned pdf (A + all B copies). Extra pages are fine — fewer flags the scan for review. Leave blank to skip this check.",
  fraction: "Fraction of the page height blanked on the first page of every B copy block — e.g. 0.5 masks 50% of the page.",
  perBCopy: "Pages spanned by one repeating B copy block — the pdf pattern is A, then repeating blocks of this many pages each.",
};

export function MaskingFields({ model, dispatch }: { model: DesignModel; dispatch: Dispatch<DesignerEvent> }) {
  const edit = (change: (m: DesignModel) => DesignModel) => dispatch({ type: "edit", change });
  const editB = (patch: Partial<BCopyValues>) => edit((m) => ({ ...m, b_copy: { ...m.b_copy!, ...patch } }));
  const page = pageSize(model);
  const b = model.b_copy;
  return (
    <>
      <Flex gap={8}>
        <DesignField title="Page Width (px)">
          <InputNumber size="small" readOnly value={page?.width || null} style={{ width: "100%" }} />
        </DesignField>
        <DesignField title="Page Height (px)">
          <InputNumber size="small" readOnly value={page?.height || null} style={{ width: "100%" }} />
        </DesignField>
      </Flex>
      <Typography.Title level={5} style={{ margin: 0 }}>
        Masking
      </Typography.Title>
      {/* A label that wraps keeps both inputs on one line. */}
      <Flex gap={8} align="flex-end">
        <DesignField title="Pages to Mask (A Copy)" tip={TIP.pagesToMask}>
          <InputNumber size="small" min={1} precision={0} value={model.pages_to_mask} style={{ width: "100%" }} onChange={(v) => edit((m) => ({ ...m, pages_to_mask: whole(v) }))} />
        </DesignField>
        <DesignField title="Total Sheets" tip={TIP.totalSheets}>
          <InputNumber size="small" min={1} precision={0} placeholder="Not enforced" value={model.total_sheets} style={{ width: "100%" }} onChange={(v) => edit((m) => ({ ...m, total_sheets: whole(v) }))} />
        </DesignField>
      </Flex>
      <Flex gap={8} align="center">
        <Switch size="small" checked={model.bCopyOn} onChange={(on) => edit((m) => setBCopy(m, on))} />
        <Typography.Text>B Copy Configuration</Typography.Text>
      </Flex>
      {model.bCopyOn && b && (
        <Flex gap={8}>
          <DesignField title="Mask Fraction" tip={TIP.fraction}>
            <InputNumber size="small" min={0.01} max={1} step={0.1} value={b.pages_to_mask} style={{ width: "100%" }} onChange={(v) => editB({ pages_to_mask: v })} />
          </DesignField>
          <DesignField title="Mask Position">
            <Select
              size="small"
              value={b.mask_position}
              options={[
                { value: "top", label: "Top" },
                { value: "bottom", label: "Bottom" },
              ]}
              onChange={(v) => editB({ mask_position: v })}
            />
          </DesignField>
          <DesignField title="Pages per B Copy" tip={TIP.perBCopy}>
            <InputNumber size="small" min={1} precision={0} value={b.pages_per_b_copy} style={{ width: "100%" }} onChange={(v) => editB({ pages_per_b_copy: whole(v) })} />
          </DesignField>
        </Flex>
      )}
    </>
  );
}
