// Reply helpers in the service's shapes: the envelope {data, message} and the error body {error}.
export class Reply {
  constructor(status, body, headers = {}) {
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

export const ok = (data = null, message = "", headers = {}) => new Reply(200, { data, message }, headers);
export const created = (data = null, message = "") => new Reply(201, { data, message });
export const fail = (status, error) => new Reply(status, error === undefined ? undefined : { error });
export const raw = (status, bytes, contentType, headers = {}) =>
  new Reply(status, bytes, { "content-type": contentType, ...headers });
export const empty = (status = 204, headers = {}) => new Reply(status, undefined, headers);

// A handler throws one of these to answer with an error body.
export class Refusal extends Error {
  constructor(status, error) {
    super(typeof error === "string" ? error : JSON.stringify(error));
    this.reply = fail(status, error);
  }
}
export const refuse = (status, error) => {
  throw new Refusal(status, error);
};
