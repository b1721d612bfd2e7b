// Native paths come with either slash; the interface compares and joins them with "/" only.
export const slashed = (path: string): string => path.replace(/\\/g, "/");
