// The pipeline strip: where every copy of the session stands, compact (a row of buttons) or
// detailed (stage cards with arrows and moving tokens).
import { Button, Flex, Typography } from "antd";
import { Hint } from "@/ui/Hint";
import { Fragment, memo } from "react";
import { sameTokens, STAGES, type StageId, type Token } from "@/rules/pipeline";
import type { PipelineView } from "@/rules/viewPrefs";

const TONE: Record<StageId, "moving" | "needs" | "stopped" | "done"> = {
  inbox: "moving",
  reading: "moving",
  queue: "moving",
  uploading: "moving",
  done: "done",
  review: "needs",
  rejected: "stopped",
  failed: "stopped",
};

export interface PipelineStripProps {
  view: PipelineView;
  counts: Record<StageId, number>;
  tokens: Partial<Record<StageId, Token[]>>;
  inputFolder: string | null;
  onStage(id: StageId): void;
  onFeed(): void;
  onHistory(): void;
}

// The bottom stages and where their copies come from.
const BRANCHES: [StageId, string][] = [
  ["review", "↓ from Reading"],
  ["rejected", "↙ from Reading"],
  ["failed", "↓ from Uploading"],
];

const stage = (id: StageId) => STAGES.find((s) => s.id === id)!;
const top = STAGES.filter((s) => s.row === "top");
const bottom = STAGES.filter((s) => s.row === "bottom");

function caption(id: StageId, inputFolder: string | null) {
  const s = stage(id);
  return id === "inbox" && inputFolder ? `${s.caption} · ${inputFolder}` : s.caption;
}

// Drawn again only when what it shows changes: the console hands it new tokens every second.
export const PipelineStrip = memo(
  function PipelineStrip(p: PipelineStripProps) {
    return p.view === "compact" ? <Compact {...p} /> : <Detailed {...p} />;
  },
  (a, b) =>
    a.view === b.view &&
    a.counts === b.counts &&
    sameTokens(a.tokens, b.tokens) &&
    a.inputFolder === b.inputFolder &&
    a.onStage === b.onStage &&
    a.onFeed === b.onFeed &&
    a.onHistory === b.onHistory,
);

function Compact({ counts, inputFolder, onStage, onFeed }: PipelineStripProps) {
  const problems = bottom.filter((s) => counts[s.id] > 0);
  return (
    <Flex className="pipeline compact" align="center" gap={6} wrap data-testid="pipeline">
      {top.map((s, i) => (
        <Fragment key={s.id}>
          {i > 0 && <span className="pipe-arrow" aria-hidden>›</span>}
          <Hint title={caption(s.id, inputFolder)}>
            <button type="button" className={`stage-pill tone-${TONE[s.id]}`} onClick={() => onStage(s.id)} data-stage={s.id}>
              {(s.id === "reading" || s.id === "uploading") && counts[s.id] > 0 && <span className="ping" aria-hidden />}
              <span className="stage-title">{s.title}</span>
              <span className="stage-count">{counts[s.id]}</span>
            </button>
          </Hint>
        </Fragment>
      ))}
      <span className="pipe-gap" />
      {problems.length === 0 ? (
        <Typography.Text type="secondary" className="no-problems">
          No problems
        </Typography.Text>
      ) : (
        problems.map((s) => (
          <Hint key={s.id} title={s.caption}>
            <button type="button" className={`stage-pill tone-${TONE[s.id]}`} onClick={() => onStage(s.id)} data-stage={s.id}>
              <span className="stage-title">{s.title}</span>
              <span className="stage-count">{counts[s.id]}</span>
            </button>
          </Hint>
        ))
      )}
      <Button size="small" onClick={onFeed}>
        Scan feed
      </Button>
    </Flex>
  );
}

function Tokens({ list }: { list: Token[] | undefined }) {
  if (!list?.length) return <div className="tokens" />;
  return (
    <div className="tokens">
      {list.map((t) => (
        <span key={t.key} className={`token${t.entering ? " entering" : ""}`}>
          {t.label}
        </span>
      ))}
    </div>
  );
}

function StageCard({ id, p }: { id: StageId; p: PipelineStripProps }) {
  const s = stage(id);
  return (
    <button type="button" className={`stage-card tone-${TONE[id]}`} onClick={() => p.onStage(id)} data-stage={id} title={caption(id, p.inputFolder)}>
      <span className="stage-head">
        {s.step !== null ? `${s.step} · ${s.title}` : s.title}
        {(id === "reading" || id === "uploading") && p.counts[id] > 0 && <span className="ping" aria-hidden />}
      </span>
      <span className="stage-big">{p.counts[id]}</span>
      <span className="stage-caption">{s.caption}</span>
      <Tokens list={p.tokens[id]} />
    </button>
  );
}

function Detailed(p: PipelineStripProps) {
  return (
    <div className="pipeline detailed" data-testid="pipeline">
      <div className="pipe-row top">
        {top.map((s, i) => (
          <Fragment key={s.id}>
            {i > 0 && <span className="pipe-arrow" aria-hidden>→</span>}
            <StageCard id={s.id} p={p} />
          </Fragment>
        ))}
      </div>
      <div className="pipe-row bottom">
        <div className="stage-card drop">
          <span className="stage-head">Drop PDFs into</span>
          <span className="stage-path">{p.inputFolder ?? "No watch folder set"}</span>
        </div>
        {BRANCHES.map(([id, arrow]) => (
          <Fragment key={id}>
            <span className="pipe-arrow" aria-hidden />
            <div className="branch">
              <span className="branch-arrow" aria-hidden>
                {arrow}
              </span>
              <StageCard id={id} p={p} />
            </div>
          </Fragment>
        ))}
        <span className="pipe-arrow" aria-hidden />
        <button type="button" className="stage-card history" onClick={p.onHistory}>
          <span className="stage-head">Scan history</span>
          <span className="stage-caption">Every copy, by time or ID</span>
        </button>
      </div>
      <Flex gap={16} className="legend">
        <span><i className="dot tone-moving" />Moving</span>
        <span><i className="dot tone-needs" />Needs you</span>
        <span><i className="dot tone-stopped" />Stopped</span>
        <span><i className="dot tone-done" />Done</span>
      </Flex>
    </div>
  );
}
