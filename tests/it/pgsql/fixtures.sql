-- The catalog the PostgreSQL end-to-end test reads. Run as the superuser
-- with psql; safe to run again (everything is dropped first).
\set ON_ERROR_STOP on

DROP DATABASE IF EXISTS shop WITH (FORCE);
DROP DATABASE IF EXISTS crm WITH (FORCE);
DROP DATABASE IF EXISTS other WITH (FORCE);
DROP DATABASE IF EXISTS tester WITH (FORCE);
DROP DATABASE IF EXISTS "odd login" WITH (FORCE);
DROP DATABASE IF EXISTS blind WITH (FORCE);
DROP DATABASE IF EXISTS nodb WITH (FORCE);
DROP DATABASE IF EXISTS nolist WITH (FORCE);
DROP ROLE IF EXISTS tester;
DROP ROLE IF EXISTS "odd login";
DROP ROLE IF EXISTS blind;
DROP ROLE IF EXISTS nodb;
DROP ROLE IF EXISTS nolist;

CREATE ROLE tester LOGIN PASSWORD 'testpw';
-- A login whose name and password need quoting in a connection string.
CREATE ROLE "odd login" LOGIN PASSWORD $$p w'q\"x\$$;

-- Without a database named, the server connects a login to the one named
-- after it.
CREATE DATABASE tester OWNER tester;
CREATE DATABASE "odd login" OWNER "odd login";
CREATE DATABASE shop OWNER tester;
CREATE DATABASE crm OWNER tester;
CREATE DATABASE other OWNER tester;

-- ---------------------------------------------------------------- shop
\connect shop
CREATE EXTENSION postgres_fdw;
CREATE SERVER loopback FOREIGN DATA WRAPPER postgres_fdw OPTIONS (dbname 'crm');
GRANT USAGE ON FOREIGN SERVER loopback TO tester;
-- A table the login has no right on: information_schema hides it.
CREATE TABLE public.secret (id int PRIMARY KEY, pw text);

SET ROLE tester;
CREATE SCHEMA sales;
-- A schema no rule of shop names: a narrow read never reads its tables.
CREATE SCHEMA archive;
CREATE TABLE archive.orders_2019 (id int PRIMARY KEY, amount numeric(10, 2));

CREATE TABLE sales.customers (
  id bigserial PRIMARY KEY,
  email text NOT NULL UNIQUE,
  name varchar(100)
);

CREATE TABLE sales.orders (
  id bigint PRIMARY KEY,
  total money
);

CREATE TABLE public.orders (
  id serial PRIMARY KEY,
  code varchar(32) NOT NULL UNIQUE,
  customer_id bigint REFERENCES sales.customers (id),
  amount numeric(10, 2) NOT NULL DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT now(),
  note text
);

CREATE TABLE public.order_items (
  order_id int NOT NULL REFERENCES public.orders (id),
  line_no smallint NOT NULL,
  sku text NOT NULL,
  qty int NOT NULL,
  PRIMARY KEY (order_id, line_no)
);

-- A composite key in its declared order, not the columns' order.
CREATE TABLE public.order_lines (
  line_no smallint NOT NULL,
  note text,
  order_id int NOT NULL,
  qty int,
  PRIMARY KEY (order_id, line_no)
);

-- A foreign key alone is no key.
CREATE TABLE public.fk_only (
  gen_id int NOT NULL REFERENCES public.orders (id),
  qty int
);

-- A primary key under a name of our own is filed as a unique key.
CREATE TABLE public.pk_named (
  id bigserial,
  label text,
  CONSTRAINT pk_x PRIMARY KEY (id)
);

-- A primary key named exactly "_pkey" still counts as the server's name.
CREATE TABLE public.exact_pkey (
  id int,
  v text,
  CONSTRAINT "_pkey" PRIMARY KEY (id)
);

CREATE TYPE public.mood AS ENUM ('sad', 'ok', 'happy');
CREATE DOMAIN public.posint AS integer CHECK (VALUE > 0);

CREATE TABLE public.all_types (
  id serial PRIMARY KEY,
  c_smallint smallint,
  c_smallserial smallserial,
  c_integer integer NOT NULL DEFAULT 0,
  c_bigint bigint,
  c_bigserial bigserial,
  c_real real,
  c_float24 float(24),
  c_double double precision,
  c_float float,
  c_boolean boolean,
  c_date date,
  c_ts timestamp,
  c_ts3 timestamp(3) without time zone,
  c_tstz timestamp with time zone,
  c_numeric numeric,
  c_numeric_10_2 numeric(10, 2),
  c_numeric_40_5 numeric(40, 5),
  c_numeric_30_29 numeric(30, 29),
  c_numeric_5_5 numeric(5, 5),
  c_decimal decimal(12, 4),
  c_money money,
  c_bit bit,
  c_bit12 bit(12),
  c_bit40 bit(40),
  c_bit64 bit(64),
  c_varbit bit varying,
  c_varbit40 bit varying(40),
  c_char char(4),
  c_varchar varchar(32),
  c_text text,
  c_json json,
  c_jsonb jsonb,
  c_uuid uuid,
  c_bytea bytea,
  c_int_array integer[],
  c_text_array text[],
  c_interval interval,
  c_time time,
  c_timetz time with time zone,
  c_mood public.mood,
  c_posint public.posint,
  c_inet inet,
  c_xml xml,
  "MixedCol" int,
  "we`ird col" text
);

CREATE TABLE public."MixedCase" ("Id" int PRIMARY KEY, "Name" text);
CREATE TABLE public."with blank" (a int, b text);
CREATE TABLE public."dot.ted" (a int, "b c" text, d date);

-- Shards of one table: same columns.
CREATE TABLE public.events_01 (id bigint PRIMARY KEY, at timestamptz, payload jsonb);
CREATE TABLE public.events_02 (id bigint PRIMARY KEY, at timestamptz, payload jsonb);

CREATE TABLE public.measurements (
  id bigint NOT NULL,
  logdate date NOT NULL,
  reading numeric(8, 3),
  PRIMARY KEY (id, logdate)
) PARTITION BY RANGE (logdate);
CREATE TABLE public.measurements_2023 PARTITION OF public.measurements
  FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE public.measurements_2024 PARTITION OF public.measurements
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');

-- What production schemas hold, in a schema of its own.
CREATE SCHEMA prod;
-- Declarative partitions over two levels: one logical table.
CREATE TABLE prod.events (
  id bigint NOT NULL,
  ts timestamptz NOT NULL,
  v text,
  PRIMARY KEY (id, ts)
) PARTITION BY RANGE (ts);
CREATE TABLE prod.events_2024 PARTITION OF prod.events
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE prod.events_2025 PARTITION OF prod.events
  FOR VALUES FROM ('2025-01-01') TO ('2026-01-01') PARTITION BY HASH (id);
CREATE TABLE prod.events_2025_h0 PARTITION OF prod.events_2025
  FOR VALUES WITH (MODULUS 2, REMAINDER 0);
CREATE TABLE prod.events_2025_h1 PARTITION OF prod.events_2025
  FOR VALUES WITH (MODULUS 2, REMAINDER 1);
-- A partition in a schema no rule names.
CREATE SCHEMA prod_parts;
CREATE TABLE prod_parts.events_2023 PARTITION OF prod.events
  FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
-- A partitioned table whose older partition is unlogged: only the other
-- one's changes can be captured.
CREATE TABLE prod.logs (id int NOT NULL, at date NOT NULL, what text) PARTITION BY RANGE (at);
CREATE UNLOGGED TABLE prod.logs_2024 PARTITION OF prod.logs
  FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE prod.logs_2025 PARTITION OF prod.logs
  FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');
-- Old-style inheritance: two tables, as before.
CREATE TABLE prod.inh_parent (id int PRIMARY KEY, v text);
CREATE TABLE prod.inh_child (extra int) INHERITS (prod.inh_parent);
-- Never written to the write-ahead log.
CREATE UNLOGGED TABLE prod.scratch (id int PRIMARY KEY, v text);
-- A unique index is a key: its key columns in index order, the included
-- one left out.
CREATE TABLE prod.uidx (a int NOT NULL, b int NOT NULL, v text);
CREATE UNIQUE INDEX uidx_b_a ON prod.uidx (b, a) INCLUDE (v);
-- A unique constraint goes before a unique index.
CREATE TABLE prod.uidx_both (id int NOT NULL, code text NOT NULL UNIQUE);
CREATE UNIQUE INDEX aaa_uidx_both_id ON prod.uidx_both (id);
-- No key: a partial unique index, one over an expression, one over a
-- nullable column.
CREATE TABLE prod.uidx_partial (id int NOT NULL, v text);
CREATE UNIQUE INDEX ON prod.uidx_partial (id) WHERE v IS NOT NULL;
CREATE TABLE prod.uidx_expr (id int NOT NULL, v text NOT NULL);
CREATE UNIQUE INDEX ON prod.uidx_expr (lower(v));
CREATE TABLE prod.uidx_nullable (id int, v text NOT NULL);
CREATE UNIQUE INDEX ON prod.uidx_nullable (id);

-- Never listed: a view, a materialized view and a foreign table.
CREATE VIEW public.v_orders AS SELECT id, code FROM public.orders;
CREATE MATERIALIZED VIEW public.mv_orders AS SELECT id, code FROM public.orders;
CREATE FOREIGN TABLE public.remote_contacts (id int, email text) SERVER loopback
  OPTIONS (schema_name 'public', table_name 'contacts');

INSERT INTO sales.customers (email, name) VALUES ('a@example.test', 'A'), ('b@example.test', NULL);
INSERT INTO public.orders (code, customer_id, amount, note) VALUES
  ('o-1', 1, 12.50, 'first'), ('o-2', 2, 3.00, NULL);
INSERT INTO public.order_items VALUES (1, 1, 'sku-1', 2), (1, 2, 'sku-2', 1);
INSERT INTO public."MixedCase" VALUES (1, 'x');
INSERT INTO public."with blank" VALUES (1, 'y');
INSERT INTO public."dot.ted" VALUES (1, 'z', '2024-02-29');
INSERT INTO prod.events SELECT g, '2024-06-01'::timestamptz + g * interval '1 hour', 'e'
  FROM generate_series(1, 2000) g;
RESET ROLE;

-- ---------------------------------------------------------------- crm
\connect crm
SET ROLE tester;
CREATE SCHEMA audit;
CREATE SCHEMA "Mixed Schema";

CREATE TABLE public.contacts (
  id serial PRIMARY KEY,
  email text NOT NULL UNIQUE,
  full_name varchar(100),
  tags text[]
);
CREATE TABLE audit.log_2023 (id bigint PRIMARY KEY, at timestamp NOT NULL, what text);
CREATE TABLE audit.log_2024 (id bigint PRIMARY KEY, at timestamp NOT NULL, what text);
CREATE TABLE "Mixed Schema"."Odd Table" (k int PRIMARY KEY, v numeric);
-- Same table name in two schemas: the columns query matches names and
-- schemas independently.
CREATE TABLE audit.contacts (id int, changed_at timestamptz);
INSERT INTO public.contacts (email, full_name, tags) VALUES ('c@example.test', 'C', '{a,b}');
RESET ROLE;

-- ---------------------------------------------------------------- other
\connect other
SET ROLE tester;
CREATE TABLE public.unrelated (id int PRIMARY KEY);
RESET ROLE;

-- ---------------------------------------------------------------- logins
-- "odd login" reads its own database, whose name also needs quoting.
\connect "odd login"
SET ROLE "odd login";
CREATE TABLE public."it's" (id int PRIMARY KEY, "say ""hi""" text NOT NULL);
CREATE TABLE public.plain (id bigint, v money);
RESET ROLE;

-- blind may truncate shop's orders and nothing else: the table is listed,
-- its columns are not.
CREATE ROLE blind LOGIN PASSWORD 'blindpw';
\connect shop
GRANT TRUNCATE ON public.orders TO blind;

-- nodb and nolist see their own pg_database first: one without rows, one
-- they may not read. Nothing else on the server is affected.
\connect postgres
CREATE ROLE nodb LOGIN PASSWORD 'nodbpw';
CREATE ROLE nolist LOGIN PASSWORD 'nolistpw';
CREATE DATABASE blind OWNER blind;
CREATE DATABASE nodb;
CREATE DATABASE nolist;
ALTER ROLE nodb SET search_path = shadow, pg_catalog;
ALTER ROLE nolist SET search_path = shadow, pg_catalog;
\connect nodb
CREATE SCHEMA shadow;
GRANT USAGE ON SCHEMA shadow TO nodb;
CREATE VIEW shadow.pg_database AS
  SELECT datname, datistemplate FROM pg_catalog.pg_database WHERE false;
GRANT SELECT ON shadow.pg_database TO nodb;
\connect nolist
CREATE SCHEMA shadow;
GRANT USAGE ON SCHEMA shadow TO nolist;
CREATE VIEW shadow.pg_database AS
  SELECT datname, datistemplate FROM pg_catalog.pg_database;
