// The PDF reader used by the tests expects a newer script engine than the Node that runs
// them: supply the few built-ins it calls.

type Resolvers<T> = { promise: Promise<T>; resolve: (value: T) => void; reject: (reason?: unknown) => void };

const promiseStatics = Promise as unknown as { withResolvers?: <T>() => Resolvers<T> };
if (typeof promiseStatics.withResolvers !== 'function') {
  promiseStatics.withResolvers = <T,>() => {
    let resolve!: (value: T) => void;
    let reject!: (reason?: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  };
}

const globals = globalThis as unknown as { Iterator?: { prototype: object } };
if (typeof globals.Iterator === 'undefined') {
  const iteratorPrototype = Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())) as object;
  function Iterator(): void {}
  Iterator.prototype = iteratorPrototype;
  globals.Iterator = Iterator as unknown as { prototype: object };
  const proto = iteratorPrototype as Record<string, unknown>;
  proto.toArray = function toArray(this: Iterable<unknown>) {
    return [...this];
  };
}

const bufferProto = ArrayBuffer.prototype as unknown as { transferToFixedLength?: (length?: number) => ArrayBuffer };
if (typeof bufferProto.transferToFixedLength !== 'function') {
  bufferProto.transferToFixedLength = function transferToFixedLength(this: ArrayBuffer, length?: number) {
    const size = length ?? this.byteLength;
    const copy = new Uint8Array(size);
    copy.set(new Uint8Array(this, 0, Math.min(size, this.byteLength)));
    return copy.buffer;
  };
}
