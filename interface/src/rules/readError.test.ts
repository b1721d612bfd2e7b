import { describe, expect, it } from "vitest";
import { classifyReadError } from "./readError";
import { corners, policyTemplate } from "./testing/templates";

const withMarks = policyTemplate({ fiducials: corners(3) });
const noMarks = policyTemplate({ fiducials: [] });

describe("classifyReadError", () => {
  it.each([
    ["could not locate fiducial 'tl'", withMarks, { reason: "template_not_matched", detail: "corner marks not found" }],
    ["could not locate fiducial 'tl'", noMarks, { reason: "template_not_matched" }],
    ["alignment found 2 of 4 markers", withMarks, { reason: "template_not_matched", detail: "2 of 4 corner marks" }],
    ["Fiducials: 2/4 located, 1 of 9", noMarks, { reason: "template_not_matched", detail: "2 of 4 corner marks" }],
    ["ALIGN failed", noMarks, { reason: "template_not_matched" }],
    ["template needs at least 3 fiducials to align", noMarks, { reason: "template_not_matched" }],
    ["the page seems to be turned", withMarks, { reason: "template_not_matched", detail: "the page seems to be turned" }],
    ["could not align the page: it lies 23 degrees askew", withMarks, { reason: "template_not_matched", detail: "the page lies 23 degrees askew: feed it straight" }],
    ["scan_extract must run before scan_align", withMarks, { reason: "unreadable", detail: "This PDF could not be read" }],
    ["scan_align must run before scan_decode", withMarks, { reason: "unreadable", detail: "This PDF could not be read" }],
    ["singular system while solving affine transform", withMarks, { reason: "unreadable", detail: "This PDF could not be read" }],
    ["", withMarks, { reason: "unreadable", detail: "This PDF could not be read" }],
  ])("%j", (text, template, expected) => {
    expect(classifyReadError(text, template)).toEqual(expected);
  });
});
