/*
 * Measures what it costs to derive a vault key from a password and to encrypt or decrypt payloads
 * with AES-GCM. Keys, salts and inputs are made before the timed loop, so a pass covers the call
 * under test and the release of its result. The password figures are times in milliseconds, while
 * the cipher ones also report bytes per second over three sizes.
 */
#include <benchmark/benchmark.h>

#include "crypto/aead_stream.h"
#include "crypto/cipher.h"
#include "crypto/kdf.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

// One derivation per unlock: its cost is what the user waits for.
void BM_DeriveKekArgon2idDefault(benchmark::State& state) {
    const KdfParams record = create_default_kdf_params();  // Argon2id at the default costs
    for (auto _ : state) {
        SecureBuffer kek = derive_kek("correct horse battery staple", record);
        benchmark::DoNotOptimize(kek.data());
    }
}
BENCHMARK(BM_DeriveKekArgon2idDefault)->Unit(benchmark::kMillisecond)->UseRealTime();

// Borrows the salt of a default record, so the input is shaped like a real one while the algorithm
// and cost are replaced.
void BM_DeriveKekPbkdf2Default(benchmark::State& state) {
    KdfParams record = create_default_kdf_params();
    const KdfParams pbkdf2 = {{"algorithm", "pbkdf2-sha256"},
                              {"salt", record["salt"]},
                              {"iterations", PBKDF2_DEFAULT_ITERATIONS},
                              {"length", DERIVED_KEY_LENGTH}};
    for (auto _ : state) {
        SecureBuffer kek = derive_kek("correct horse battery staple", pbkdf2);
        benchmark::DoNotOptimize(kek.data());
    }
}
BENCHMARK(BM_DeriveKekPbkdf2Default)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sizes in bytes: 4 << 10 is 4,096, followed by 1 MiB and 64 MiB. A small payload shows the fixed
// cost per call, a large one the cipher's throughput.
void payload_sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);
}

void BM_EncryptAesGcm(benchmark::State& state) {
    const SecureBuffer key = generate_key();
    const Bytes plaintext = secure_random_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Bytes payload = encrypt_aes_gcm(key, plaintext, as_bytes("FILE:bench"));
        benchmark::DoNotOptimize(payload.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptAesGcm)->Apply(payload_sizes);

void BM_DecryptAesGcm(benchmark::State& state) {
    const SecureBuffer key = generate_key();
    // Sealed once, outside the loop. The associated data must be the same text here and in the
    // decryption below, or authentication fails.
    const Bytes payload = encrypt_aes_gcm(
        key, secure_random_bytes(static_cast<std::size_t>(state.range(0))), as_bytes("FILE:bench"));
    for (auto _ : state) {
        Bytes plaintext = decrypt_aes_gcm(key, payload, as_bytes("FILE:bench"));
        benchmark::DoNotOptimize(plaintext.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptAesGcm)->Apply(payload_sizes);

// The cipher alone, in place and without allocating: the ceiling the
// one-shot functions are measured against.
void BM_StreamEncryptInPlace(benchmark::State& state) {
    const SecureBuffer key = generate_key();
    Bytes buffer = secure_random_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new encryptor per pass, because finish() closes the message and yields its tag. The
        // buffer is not restored, so a pass encrypts the previous pass's ciphertext, which takes
        // the same work as fresh data.
        AesGcmStreamEncryptor encryptor(key, as_bytes("FILE:bench"));
        encryptor.update(buffer, buffer.data());
        auto tag = encryptor.finish();
        benchmark::DoNotOptimize(tag.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamEncryptInPlace)->Apply(payload_sizes);

}  // namespace
}  // namespace ferrolume
