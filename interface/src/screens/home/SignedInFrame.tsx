export { Frame as SignedInFrame } from "../frame/Frame";
